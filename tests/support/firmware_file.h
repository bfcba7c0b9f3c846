#pragma once
// Firmware images for tests: random bytes with the version block the upgrader reads.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct ImageVersions {
  std::string bsp = "S9AA0000000 V1.2.3";                     // at offset 85
  std::string stack = "VZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ";        // behind the stack marker
  std::string mmi = "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09";   // the system version
  std::string nv = "1.00";                                     // after "NV_VER"
};

// An image of `size` bytes (at least 4 KiB) with the given version texts: the BSP text at
// offset 85, the others in the stack part when the image is longer than the bootloader area.
std::vector<std::uint8_t> MakeImage(std::size_t size, const ImageVersions& versions = {});

// An old binary for the modem-mode handset: `size` bytes with its header, the version
// `version` (13 bytes) after a blank, the NV text "NV_01.0000" and the boot text
// "DW_VER1.00" at 0x8000 (`size` at least 0x8000 + 11).
std::vector<std::uint8_t> MakeOldBinary(std::size_t size, const std::string& version = "VZ_1.20_SATVL");

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// SHA-256 of bytes, in lower-case hex.
std::string Sha256Hex(const std::uint8_t* data, std::size_t size);

}  // namespace test
