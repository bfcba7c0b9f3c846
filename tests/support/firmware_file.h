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

// An image of `size` bytes (at least 4 KiB) with the given version texts.
std::vector<std::uint8_t> MakeImage(std::size_t size, const ImageVersions& versions = {});

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// SHA-256 of bytes, in lower-case hex.
std::string Sha256Hex(const std::uint8_t* data, std::size_t size);

}  // namespace test
