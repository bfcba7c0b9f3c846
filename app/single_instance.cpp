#include "single_instance.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#ifdef __WXMSW__
#include "platform/files.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace app {
namespace {

#ifdef __WXMSW__
// On Windows the lock is a named mutex of the user's session and the requests travel by DDE
// to a named service: neither lives in the folder, which only says that the user has one.
constexpr const char kLockName[] = "Velmora VZ-MINI Upgrader instance";
wxString ServiceName(const std::string&) { return "VZMINIUpgraderRaise"; }
#else
constexpr const char kLockName[] = "instance.lock";
constexpr const char kSocketName[] = "raise.socket";
// A socket name that is not a number makes a Unix domain socket; wx removes a stale one.
wxString ServiceName(const std::string& folder) { return folder + "/" + kSocketName; }
#endif
constexpr const char kTopic[] = "raise";

// A later start may come while the first is still setting up its socket: it tries a few
// times before it gives up.
constexpr int kConnectAttempts = 20;
constexpr auto kConnectPause = std::chrono::milliseconds(100);

#ifndef __WXMSW__
// The folder exists as a real directory of ours that nobody else may enter.
bool IsPrivateFolder(const std::string& path, std::string& error) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 0077) != 0) {
    error = path + " is not a folder of this user's alone";
    return false;
  }
  return true;
}
#endif

// Runs `raise` for every request that reaches the socket.
class RaiseConnection : public wxConnection {
 public:
  explicit RaiseConnection(std::function<void()> raise) : raise_(std::move(raise)) {}
  bool OnExecute(const wxString&, const void*, size_t, wxIPCFormat) override {
    if (wxTheApp) wxTheApp->CallAfter(raise_);
    return true;
  }

 private:
  std::function<void()> raise_;
};

}  // namespace

class SingleInstance::Server : public wxServer {
 public:
  explicit Server(std::function<void()> raise) : raise_(std::move(raise)) {}
  wxConnectionBase* OnAcceptConnection(const wxString& topic) override {
    return topic == kTopic ? new RaiseConnection(raise_) : nullptr;
  }

 private:
  std::function<void()> raise_;
};

SingleInstance::SingleInstance() = default;
SingleInstance::~SingleInstance() = default;

std::string SingleInstance::Folder(std::string& error) {
#ifdef __WXMSW__
  std::string folder = platform::PrivateTempFolder();
  if (folder.empty()) error = "no private folder of this user's can be made in the temporary folder";
  return folder;
#else
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    base = runtime;
  } else {
    // Without a runtime directory, a folder of our own in the temporary folder, named by the
    // user id; it is refused below unless it is ours and private.
    base = "/tmp";
  }
  const std::string folder = base + "/vzmini-upgrader-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder + ": " + std::strerror(errno);
    return {};
  }
  return IsPrivateFolder(folder, error) ? folder : std::string();
#endif
}

bool SingleInstance::Acquire(std::string& error) {
  folder_ = Folder(error);
  if (folder_.empty()) return true;
  if (!checker_.Create(kLockName, folder_)) {
    error = "the instance lock in " + folder_ + " cannot be taken";
    folder_.clear();
    return true;
  }
  return !checker_.IsAnotherRunning();
}

bool SingleInstance::Serve(std::function<void()> raise) {
  if (folder_.empty()) return false;
  server_ = std::make_unique<Server>(std::move(raise));
  if (!server_->Create(ServiceName(folder_))) {
    server_.reset();
    return false;
  }
  return true;
}

bool SingleInstance::AskFirstToRaise() const {
  if (folder_.empty()) return false;
  const wxString socket = ServiceName(folder_);
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    wxClient client;
    std::unique_ptr<wxConnectionBase> connection(client.MakeConnection("localhost", socket, kTopic));
    if (connection) {
      const bool done = connection->Execute(kTopic);
      connection->Disconnect();
      return done;
    }
    std::this_thread::sleep_for(kConnectPause);
  }
  return false;
}

}  // namespace app
