#pragma once
// Firmware files made by the tests: images written byte by byte with their version block,
// and zip packages written with minizip's zip.h.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zip_file.h"

using Bytes = std::vector<std::uint8_t>;

// An image of `size` zero bytes; Put writes a text (zero bytes included) at an offset.
class ImageBuilder {
 public:
  explicit ImageBuilder(std::size_t size) : m_bytes(size, 0) {}
  ImageBuilder& Put(std::size_t offset, std::string_view text);
  const Bytes& bytes() const { return m_bytes; }

 private:
  Bytes m_bytes;
};

inline constexpr std::string_view kStackMarker = "A0712639-C1F7-43ad-887E-42BA1473A4BB";
inline constexpr std::string_view kGoodBsp = "S9AA0000000 V1.2.3";
inline constexpr std::string_view kGoodStack = "VZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ";
inline constexpr std::string_view kGoodMmi = "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09";

// An image of `size` bytes (at least 4096) with a complete, valid version block: BSP at 85,
// the stack text behind its marker, the MMI text and "NV_VER0102". `bsp` replaces the BSP text.
Bytes ValidImage(std::size_t size = 4096, std::string_view bsp = kGoodBsp);

using test::WriteZip;
using test::ZipItem;

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

// Every regular file and link below `root`, relative to it, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& root);
