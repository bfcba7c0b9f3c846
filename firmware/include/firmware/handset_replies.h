#pragma once
// The handset's answers to the version questions of the AT dialogue, turned into the
// handset's version records of CFirmwareVersions: the hardware (BSP) version of at+hwver,
// the software (stack) version and the EMERGENCY mode of at+ggmr. The system version of
// AT+SYSVer is CFirmwareVersions::parse_mmi_version on the handset side.
#include <optional>
#include <string_view>

#include "firmware/firmware_versions.h"

namespace firmware {

// The text of an at+hwver reply that parse_bsp_ver reads: what follows "+HWVER: " when the
// line holds it, else the whole line; nullopt for a line beginning "ERROR".
std::optional<std::string_view> HwverReplyText(std::string_view line);

class CHandsetReplies {
 public:
  explicit CHandsetReplies(CFirmwareVersions& versions) : m_versions(versions) {}

  // at+hwver: parse_bsp_ver on the handset side into m_tgtBsp (which also marks the port
  // under test during the port search). False for an ERROR reply or a reply that does not
  // parse.
  bool parse_hwver_reply(std::string_view line);

  // at+ggmr: fills m_tgtStack from a line beginning "EMERGENC" (EMERGENCY mode) or holding
  // "VZ_SAT...", "_V" and the version numbers, then a blank and the build date and time.
  // Only the record counts; the result is false when the version could not be read whole.
  bool parse_target_stack_version(std::string_view line);

  // Clears time_valid of m_tgtStack when its build date and time are implausible.
  void validate_build_time();

 private:
  CFirmwareVersions& m_versions;
};

}  // namespace firmware
