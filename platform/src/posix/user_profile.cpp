#include "platform/user_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/mstream.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/regular_file.h"
#include "settings_text.h"
#include "shared_profiles.h"

namespace platform {
namespace {

// Far above what the few settings need; a larger file is not read.
constexpr std::size_t kMaxSettingsFileSize = 1 << 20;

std::filesystem::path ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') return xdg;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home) / ".config";
  return {};
}

// The settings file's bytes: empty when it is missing, not a regular file (a FIFO or a
// device would block the read), larger than the bound, or unreadable.
std::string ReadSettingsFile(const std::filesystem::path& file) {
  std::string bytes;
  ReadRegularFile(file, kMaxSettingsFileSize, bytes);
  return bytes;
}

// Replaces the file by a new one (0600) written beside it, so that a reader never sees a
// half-written file and a link or FIFO in its place is replaced, never written through.
bool ReplaceSettingsFile(const std::filesystem::path& file, const void* data, std::size_t size) {
  std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  const auto* bytes = static_cast<const char*>(data);
  while (ok && size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// wxWidgets' base library must be initialised before a config object is made; in the GUI
// program the application has done it already, and this only counts one more user.
class WxBaseUser {
 public:
  WxBaseUser() { wxInitialize(); }
  ~WxBaseUser() { wxUninitialize(); }
};

// The settings in wxWidgets' file config, which reads only what KeepReadableSettings kept of
// the file; each write saves the whole store over the file.
class FileProfile : public Profile {
 public:
  explicit FileProfile(std::filesystem::path file) : file_(std::move(file)), config_(Load(file_)) {}

  std::string GetString(const std::string& section, const std::string& entry, const std::string& fallback) override {
    std::lock_guard lock(mutex_);
    wxString value;
    if (!config_->Read(Key(section, entry), &value)) return fallback;
    return value.utf8_string();
  }

  int GetInt(const std::string& section, const std::string& entry, int fallback) override {
    std::lock_guard lock(mutex_);
    long value = 0;
    if (!config_->Read(Key(section, entry), &value)) return fallback;
    return static_cast<int>(value);
  }

  bool WriteString(const std::string& section, const std::string& entry, const std::string& value) override {
    std::lock_guard lock(mutex_);
    return config_->Write(Key(section, entry), wxString::FromUTF8(value)) && Save();
  }

  bool WriteInt(const std::string& section, const std::string& entry, int value) override {
    std::lock_guard lock(mutex_);
    return config_->Write(Key(section, entry), static_cast<long>(value)) && Save();
  }

 private:
  static std::unique_ptr<wxFileConfig> Load(const std::filesystem::path& file) {
    const KeptSettings kept = KeepReadableSettings(ReadSettingsFile(file));
    wxMemoryInputStream in(kept.text.data(), kept.text.size());
    auto config = std::make_unique<wxFileConfig>(in, wxConvUTF8);
    config->DisableAutoSave();  // saved by Save after each write, never by the destructor
    // Values are taken as written: wxWidgets would otherwise replace $NAME, ${NAME} and
    // $(NAME) in them by environment variables (and complain about an unclosed one).
    config->SetExpandEnvVars(false);
    return config;
  }

  bool Save() {
    wxMemoryOutputStream out;
    if (!config_->Save(out, wxConvUTF8)) return false;
    const wxStreamBuffer* buffer = out.GetOutputStreamBuffer();
    return ReplaceSettingsFile(file_, buffer->GetBufferStart(), static_cast<std::size_t>(out.GetLength()));
  }

  static wxString Key(const std::string& section, const std::string& entry) {
    return "/" + wxString::FromUTF8(section) + "/" + wxString::FromUTF8(entry);
  }

  WxBaseUser wxBase_;
  std::filesystem::path file_;
  std::mutex mutex_;
  std::unique_ptr<wxFileConfig> config_;
};

}  // namespace

std::shared_ptr<Profile> OpenUserProfile(const std::string& applicationTitle, std::string* error) {
  return SharedProfile(applicationTitle, [&]() -> std::shared_ptr<Profile> {
    const auto home = ConfigHome();
    std::error_code ec;
    const auto folder = home / "QOVA";
    if (home.empty() || (std::filesystem::create_directories(folder, ec), ec)) {
      if (error != nullptr) {
        *error = home.empty() ? "no HOME or XDG_CONFIG_HOME is set" : "cannot create " + folder.string() + ": " + ec.message();
      }
      return std::make_shared<MemoryProfile>();
    }
    return std::make_shared<FileProfile>(folder / (applicationTitle + ".ini"));
  });
}

}  // namespace platform
