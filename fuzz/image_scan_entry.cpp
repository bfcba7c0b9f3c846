// An image scanned for its version texts (the stack marker, "VZM_v", " SOCM", "NV_VER" and
// the BSP text at offset 85), then parsed and judged as load_image does.
//
// Input: one settings byte (bit 0 development mode, bit 1 downgrades allowed), then the image.
#include <cstring>
#include <vector>

#include "firmware/firmware_versions.h"
#include "fuzz_entries.h"
#include "quiet_firmware_host.h"

namespace vzfuzz::image_scan {

int FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  QuietFirmwareHost host;
  host.file_path = "image.bin";
  host.dev_mode = data[0] & 0x01;
  host.allow_downgrade = (data[0] >> 1) & 0x01;
  // The image in a buffer of its exact size: a read past its end is a sanitizer finding.
  const std::vector<std::uint8_t> image(data + 1, data + size);

  firmware::CFirmwareVersions versions(host);
  const bool accepted = versions.scan_image_versions(image.data(), image.size());
  FUZZ_CHECK(versions.m_szBinaryNvVer[4] == 0);
  if (accepted) {
    FUZZ_CHECK(versions.m_binBsp.valid && versions.m_binStack.valid);
    FUZZ_CHECK(!host.file_path.empty());
  }
  return 0;
}

}  // namespace vzfuzz::image_scan
