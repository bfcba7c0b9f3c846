// One text through the version parsers of the image side: the MMI text, the stack text,
// and the BSP text as the image scan, the package check and the handset read it.
//
// Input: one settings byte (bit 0 downgrades allowed, bit 1 forced boot), then the text.
#include <cstring>
#include <string_view>

#include "firmware/firmware_versions.h"
#include "fuzz_entries.h"
#include "quiet_firmware_host.h"

namespace vzfuzz::image_versions {

using firmware::BspSide;
using firmware::CFirmwareVersions;
using firmware::VersionSide;

int FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  QuietFirmwareHost host;
  host.allow_downgrade = data[0] & 0x01;
  host.force_boot = (data[0] >> 1) & 0x01;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  CFirmwareVersions versions(host);
  versions.parse_mmi_version(text, VersionSide::Image);
  if (versions.parse_binary_stack_version(text)) {
    // The record keeps the stack text from its leading word on, always ended.
    FUZZ_CHECK(std::memchr(versions.m_binStack.text, 0, sizeof(versions.m_binStack.text)) != nullptr);
    FUZZ_CHECK(std::strncmp(versions.m_binStack.text, "VZ_SOC_TYPE_", 12) == 0);
  }
  for (const BspSide side : {BspSide::Image, BspSide::PackageCheck, BspSide::Handset}) {
    const bool parsed = versions.parse_bsp_ver(text, side);
    const firmware::bsp_info_s& record = side == BspSide::Image          ? versions.m_binBsp
                                         : side == BspSide::PackageCheck ? versions.m_pkgBsp
                                                                         : versions.m_tgtBsp;
    if (parsed) FUZZ_CHECK(record.valid && record.base == 'S' && (record.variant == 'A' || record.variant == 'B'));
  }
  return 0;
}

}  // namespace vzfuzz::image_versions
