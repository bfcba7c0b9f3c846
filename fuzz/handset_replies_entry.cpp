// The handset's version replies (at+hwver, at+ggmr, AT+SYSVer) on arbitrary lines.
#include <string>
#include <string_view>

#include "firmware/firmware_versions.h"
#include "firmware/handset_replies.h"
#include "fuzz_entries.h"
#include "quiet_firmware_host.h"

namespace vzfuzz::handset_replies {

// Feeds the input as one line, with no copy and no terminating zero, to the hwver and
// stack-version reply parsers, then runs the build-time check and the handset MMI parse, all on
// the same versions object.
int FuzzOne(const std::uint8_t* data, std::size_t size) {
  QuietFirmwareHost host;
  firmware::CFirmwareVersions versions(host);
  firmware::CHandsetReplies replies(versions);
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  replies.parse_hwver_reply(line);
  replies.parse_target_stack_version(line);
  replies.validate_build_time();
  versions.parse_mmi_version(line, firmware::VersionSide::Handset);
  return 0;
}

}  // namespace vzfuzz::handset_replies
