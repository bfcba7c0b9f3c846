// The handset's version replies (at+hwver, at+ggmr, AT+SYSVer) on arbitrary lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "firmware/firmware_versions.h"
#include "firmware/handset_replies.h"

namespace {

// Host that reports no handset, every mode as 0 and an empty file path, and discards whatever is
// posted, sent or logged.
class QuietHost : public firmware::FirmwareHost {
 public:
  const std::string& FilePath() const override { return path_; }
  void ClearFilePath() override {}
  bool HandsetFound() const override { return false; }
  int DevMode() const override { return 0; }
  int AllowDowngrade() const override { return 0; }
  int ForceBoot() const override { return 0; }
  void PostWire(const msg::Wire&) override {}
  std::intptr_t SendWire(const msg::Wire&) override { return 0; }
  void Disconnect(int) override {}
  void MarkCandidatePort() override {}
  void Log(const std::string&, platform::COLORREF, int) override {}

 private:
  // Stays empty; FilePath returns a reference to it, so it lives as long as the host.
  std::string path_;
};

}  // namespace

// libFuzzer entry making the same calls as handset_replies FuzzOne, but with this file's own host;
// the line is a view of the input bytes and is not zero-terminated.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietHost host;
  firmware::CFirmwareVersions versions(host);
  firmware::CHandsetReplies replies(versions);
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  replies.parse_hwver_reply(line);
  replies.parse_target_stack_version(line);
  replies.validate_build_time();
  versions.parse_mmi_version(line, firmware::VersionSide::Handset);
  return 0;
}
