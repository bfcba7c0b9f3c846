// The per-user settings file: the bytes as the file's text, the entries the front ends and
// the worker read (the USB ids with their list parser, development mode, the port, its
// speed, the web address), then the worker's write of the port and speed, which must read
// back the same from the file whatever else it holds. The port written is the text the file
// gave as the USB ids (when there is one), so that any text read is also written back. Reading a damaged file must not
// trouble the user: a wxWidgets assertion (a debug alert in the desktop program) or a
// complaint logged by wxWidgets (an error box there) is a finding.
#include <wx/init.h>
#include <wx/log.h>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_entries.h"
#include "platform/registry_provider.h"
#include "platform/user_profile.h"
#include "scratch_folder.h"

namespace vzfuzz::settings {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Velmora VZ-MINI Upgrader (v1.0)";

// Points XDG_CONFIG_HOME at `folder` for one run, then puts it back.
class ConfigHome {
 public:
  explicit ConfigHome(const fs::path& folder) {
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) saved_ = value;
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ConfigHome() {
    if (saved_) ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }

 private:
  std::optional<std::string> saved_;
};

void AbortOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                   const wxString& message) {
  std::fprintf(stderr, "wxWidgets assertion at %s:%d in %s: %s %s\n", file.utf8_str().data(), line,
               function.utf8_str().data(), condition.utf8_str().data(), message.utf8_str().data());
  std::abort();
}

class AbortOnComplaint : public wxLog {
 protected:
  void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
    if (level > wxLOG_Warning) return;
    std::fprintf(stderr, "wxWidgets complained: %s\n", text.utf8_str().data());
    std::abort();
  }
};

// wxWidgets stays initialised for the whole process, with the two hooks above.
void InitialiseWxOnce() {
  static wxInitializer initializer;
  static bool hooked = [] {
    wxSetAssertHandler(AbortOnAssert);
    delete wxLog::SetActiveTarget(new AbortOnComplaint);
    return true;
  }();
  (void)hooked;
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size) {
  InitialiseWxOnce();
  static const fs::path home = ScratchFolder() / "config";
  std::error_code ec;
  fs::create_directories(home / "QOVA", ec);
  if (!WriteWholeFile(home / "QOVA" / (std::string(kTitle) + ".ini"), data, size)) return 0;
  const ConfigHome config(home);

  std::string port = "ttyUSB1";
  {
    std::string error;
    const auto profile = platform::OpenUserProfile(kTitle, &error);
    FUZZ_CHECK(error.empty());
    const std::string usbIds = profile->GetString("COMPORT", "USBIDS", "");
    std::vector<platform::UsbId> ids;
    platform::ParseUsbIdList(usbIds, ids);
    profile->GetInt("DEVELOPMENT", "DEV", 0);
    profile->GetString("COMPORT", "PORT", "");
    profile->GetInt("COMPORT", "BAUDRATE", 0);
    profile->GetString("WEBSITE", "ADDRESS", "https://example.com/vzmini");
    if (!usbIds.empty()) port = usbIds;
    FUZZ_CHECK(profile->WriteString("COMPORT", "PORT", port));
    FUZZ_CHECK(profile->WriteInt("COMPORT", "BAUDRATE", 460800));
  }
  // A fresh store reads the file again.
  const auto reread = platform::OpenUserProfile(kTitle);
  FUZZ_CHECK(reread->GetString("COMPORT", "PORT", "") == port);
  FUZZ_CHECK(reread->GetInt("COMPORT", "BAUDRATE", 0) == 460800);
  return 0;
}

}  // namespace vzfuzz::settings
