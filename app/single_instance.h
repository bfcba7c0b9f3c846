#pragma once
// One running upgrader per user, whatever its caption says: the first start holds a lock
// and listens on a local socket; a later start finds the lock, asks the first over the
// socket to bring its window to the front, and ends. Lock and socket live in a folder of
// the user's runtime directory that only the user can enter (mode 0700). On Windows the lock
// is a named mutex of the user's session and the request goes by DDE.
#include <wx/ipc.h>
#include <wx/snglinst.h>

#include <functional>
#include <memory>
#include <string>

namespace app {

class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();

  // Takes the user's lock. False when another instance holds it. When no safe folder can
  // be had, `error` says why and the lock is not taken (the program then runs unguarded).
  bool Acquire(std::string& error);
  // Serves raise requests of later starts: `raise` runs on the GUI thread. After Acquire.
  bool Serve(std::function<void()> raise);
  // Asks the instance holding the lock to raise its window; false when it does not answer.
  bool AskFirstToRaise() const;

  // The folder that holds the lock and the socket; empty when none can be made safely.
  static std::string Folder(std::string& error);

 private:
  class Server;
  std::string folder_;
  wxSingleInstanceChecker checker_;
  std::unique_ptr<Server> server_;
};

}  // namespace app
