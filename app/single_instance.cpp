#include "single_instance.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <wx/filename.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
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
constexpr const char kRaiseTopic[] = "raise";
constexpr const char kOpenTopic[] = "open";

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

// One request of a later start: raise, or raise and take its file.
class RequestConnection : public wxConnection {
 public:
  RequestConnection(SingleInstance::Handlers handlers, bool open) : handlers_(std::move(handlers)), open_(open) {}
  bool OnExecute(const wxString&, const void* data, size_t size, wxIPCFormat format) override {
    if (!wxTheApp) return false;
    std::optional<std::string> path;
    if (open_) {
      path = HandedOverPath(data, size, format);
      if (!path) return false;
    }
    wxTheApp->CallAfter(handlers_.raise);
    if (path) wxTheApp->CallAfter([open = handlers_.open, file = *path] { open(file); });
    return true;
  }

 private:
  SingleInstance::Handlers handlers_;
  bool open_;
};

}  // namespace

class SingleInstance::Server : public wxServer {
 public:
  explicit Server(Handlers handlers) : handlers_(std::move(handlers)) {}
  wxConnectionBase* OnAcceptConnection(const wxString& topic) override {
    if (topic == kRaiseTopic) return new RequestConnection(handlers_, false);
    if (topic == kOpenTopic) return new RequestConnection(handlers_, true);
    return nullptr;
  }

 private:
  Handlers handlers_;
};

// A handed-over file: an absolute path of at most kMaxPathBytes bytes of UTF-8 with no
// control characters, sent as text (the client's encoding: UTF-8 here, wide text by DDE).
std::optional<std::string> HandedOverPath(const void* data, size_t size, wxIPCFormat format) {
  const bool text = format == wxIPC_TEXT || format == wxIPC_UTF8TEXT || format == wxIPC_UNICODETEXT;
  // Wide text takes up to four bytes a character, the terminating zero included.
  if (!text || data == nullptr || size == 0 || size > 4 * (SingleInstance::kMaxPathBytes + 1)) return std::nullopt;
  const wxString path = wxConnectionBase::GetTextFromData(data, size, format);
  for (wxUniChar c : path) {
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  }
  std::string utf8 = path.utf8_string();
  if (utf8.empty() || utf8.size() > SingleInstance::kMaxPathBytes || !wxFileName(path).IsAbsolute()) {
    return std::nullopt;
  }
  return utf8;
}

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

bool SingleInstance::Serve(std::function<void()> raise, std::function<void(const std::string& path)> open) {
  if (folder_.empty()) return false;
  server_ = std::make_unique<Server>(Handlers{std::move(raise), std::move(open)});
  if (!server_->Create(ServiceName(folder_))) {
    server_.reset();
    return false;
  }
  return true;
}

bool SingleInstance::AskFirst(const std::string& file) const {
  if (folder_.empty() || file.size() > kMaxPathBytes) return false;
  const wxString socket = ServiceName(folder_);
  const char* topic = file.empty() ? kRaiseTopic : kOpenTopic;
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    wxClient client;
    std::unique_ptr<wxConnectionBase> connection(client.MakeConnection("localhost", socket, topic));
    if (connection) {
      const bool done = file.empty() ? connection->Execute(kRaiseTopic)
                                     : connection->Execute(wxString::FromUTF8(file));
      connection->Disconnect();
      return done;
    }
    std::this_thread::sleep_for(kConnectPause);
  }
  return false;
}

}  // namespace app
