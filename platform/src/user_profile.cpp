/*
 * Opens the per-user settings store for an application title. It is an INI file under the config
 * folder, read and written through wxFileConfig, or a memory-only store when no folder can be had.
 * Open stores are tracked by weak pointer per title, so concurrent openers share one store while
 * any holds it. Each read and write of a file store takes its mutex, and each write is flushed at
 * once.
 */
#include "platform/user_profile.h"

#include <wx/app.h>
#include <wx/fileconf.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace platform {
namespace {

std::filesystem::path ConfigHome() {
  // XDG_CONFIG_HOME wins when set and non-empty, then $HOME/.config. An empty path means neither
  // is usable.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home) / ".config";
  return {};
}

// wxWidgets' base library must be initialised before a config object is made; in the GUI
// program the application has done it already, and this only counts one more user.
class WxBaseUser {
 public:
  WxBaseUser() { wxInitialize(); }
  ~WxBaseUser() { wxUninitialize(); }
};

class FileProfile : public Profile {
 public:
  explicit FileProfile(const std::filesystem::path& file)
      : config_(wxEmptyString, wxEmptyString, wxString::FromUTF8(file.string()), wxEmptyString,
                wxCONFIG_USE_LOCAL_FILE) {}

  std::string GetString(const std::string& section, const std::string& entry, const std::string& fallback) override {
    std::lock_guard lock(mutex_);
    wxString value;
    if (!config_.Read(Key(section, entry), &value)) return fallback;
    return value.utf8_string();
  }

  int GetInt(const std::string& section, const std::string& entry, int fallback) override {
    std::lock_guard lock(mutex_);
    long value = 0;
    if (!config_.Read(Key(section, entry), &value)) return fallback;
    return static_cast<int>(value);
  }

  bool WriteString(const std::string& section, const std::string& entry, const std::string& value) override {
    std::lock_guard lock(mutex_);
    // Flush follows each successful Write, so the file keeps up with every change. A false result
    // may come from either step.
    return config_.Write(Key(section, entry), wxString::FromUTF8(value)) && config_.Flush();
  }

  bool WriteInt(const std::string& section, const std::string& entry, int value) override {
    std::lock_guard lock(mutex_);
    return config_.Write(Key(section, entry), static_cast<long>(value)) && config_.Flush();
  }

 private:
  // Section "Port" and entry "Speed" give the key "/Port/Speed".
  static wxString Key(const std::string& section, const std::string& entry) {
    return "/" + wxString::FromUTF8(section) + "/" + wxString::FromUTF8(entry);
  }

  // Declared before config_, so wxWidgets is initialised before the config is built and
  // uninitialised only after it is destroyed.
  WxBaseUser wxBase_;
  std::mutex mutex_;
  wxFileConfig config_;
};

}  // namespace

std::shared_ptr<Profile> OpenUserProfile(const std::string& applicationTitle, std::string* error) {
  static std::mutex openMutex;
  static std::map<std::string, std::weak_ptr<Profile>> open;
  {
    std::lock_guard lock(openMutex);
    if (auto existing = open[applicationTitle].lock()) return existing;
  }

  // Made without the lock held: wxWidgets takes locks of its own while it starts up.
  std::shared_ptr<Profile> profile;
  const auto home = ConfigHome();
  std::error_code ec;
  const auto folder = home / "QOVA";
  // The comma expression runs create_directories and then tests ec. A folder that already exists
  // sets no error.
  if (home.empty() || (std::filesystem::create_directories(folder, ec), ec)) {
    if (error != nullptr) {
      *error = home.empty() ? "no HOME or XDG_CONFIG_HOME is set" : "cannot create " + folder.string() + ": " + ec.message();
    }
    // The error text is filled in, yet a usable store is still returned, whose settings last only
    // as long as it does.
    profile = std::make_shared<MemoryProfile>();
  } else {
    profile = std::make_shared<FileProfile>(folder / (applicationTitle + ".ini"));
  }

  std::lock_guard lock(openMutex);
  if (auto raced = open[applicationTitle].lock()) return raced;  // another thread was quicker: one store
  open[applicationTitle] = profile;
  return profile;
}

}  // namespace platform
