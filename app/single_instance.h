#pragma once
// One running upgrader per user, whatever its caption says: the first start holds a lock
// and listens on a local socket; a later start finds the lock, asks the first over the
// socket to bring its window to the front (handing over the firmware file it was started
// with, if any), and ends. Lock and socket live in a folder of
// the user's runtime directory that only the user can enter (mode 0700). On Windows the lock
// is a named mutex of the user's session and the request goes by DDE.
#include <wx/ipc.h>
#include <wx/snglinst.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

// The file of a later start's request: the UTF-8 path when the message is text that holds
// an absolute path of at most SingleInstance::kMaxPathBytes bytes without control characters.
std::optional<std::string> HandedOverPath(const void* data, size_t size, wxIPCFormat format);

class SingleInstance {
 public:
  struct Handlers {
    std::function<void()> raise;
    std::function<void(const std::string& path)> open;
  };

  SingleInstance();
  ~SingleInstance();

  // Takes the user's lock. False when another instance holds it. When no safe folder can
  // be had, `error` says why and the lock is not taken (the program then runs unguarded).
  bool Acquire(std::string& error);
  // Serves the requests of later starts on the GUI thread: `raise` for each, then `open`
  // with the file a start was given. A file arrives only as an absolute path of at most
  // kMaxPathBytes bytes of UTF-8 without control characters; anything else is refused
  // unread. After Acquire.
  bool Serve(std::function<void()> raise, std::function<void(const std::string& path)> open);
  // Asks the instance holding the lock to raise its window and, when `file` is not empty,
  // to take that file (an absolute path); false when it does not answer or refuses.
  bool AskFirst(const std::string& file) const;

  static constexpr std::size_t kMaxPathBytes = 4096;

  // The folder that holds the lock and the socket; empty when none can be made safely.
  static std::string Folder(std::string& error);

 private:
  class Server;
  std::string folder_;
  wxSingleInstanceChecker checker_;
  std::unique_ptr<Server> server_;
};

}  // namespace app
