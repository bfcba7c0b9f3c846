#pragma once
// The version texts found in the image, the parsed version records of the image and of the
// handset, and the parsers that fill them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "firmware/firmware_host.h"
#include "firmware/version_records.h"

namespace firmware {

// Whose text a parser reads; the sides differ in prefixes, relaxing flags and log words.
enum class VersionSide { Image, Handset };
enum class BspSide { Image, PackageCheck, Handset };

class CFirmwareVersions {
 public:
  static constexpr std::size_t kSlotSize = 256;
  // The BSP text lies at this offset of the image.
  static constexpr std::size_t kBspOffset = 85;
  // A marker is looked for only where this many bytes of the image follow it.
  static constexpr std::size_t kScanTail = 38;

  explicit CFirmwareVersions(FirmwareHost& host) : m_host(host) {}

  // Finds the version texts in the loaded image, parses them and refuses an image that is
  // not firmware for this handset (texts 137, 138, 153 posted). Runs on the worker thread.
  bool scan_image_versions(const std::uint8_t* image, std::uint64_t size);

  // Each parser reads `text` as an 8-bit string: it ends at its first zero byte (the handset
  // side of parse_bsp_ver also at CR or LF), and bytes past the end of the view read as zero.
  bool parse_mmi_version(std::string_view text, VersionSide side);
  bool parse_binary_stack_version(std::string_view text);
  bool parse_bsp_ver(std::string_view text, BspSide side);

  // The share of the worker's ResetUpgradeState: all records to zero; the text slots and
  // m_szBinaryNvVer stay.
  void ResetUpgradeState();

  // Text slots of the last scan, each ending at its first zero byte or at the slot's end.
  char m_szBspText[kSlotSize] = {};
  char m_szStackText[kSlotSize] = {};
  char m_szMmiText[kSlotSize] = {};
  char m_szNvText[kSlotSize] = {};

  version_info_s m_binStack = {};
  version_info_s m_binMmi = {};
  bsp_info_s m_binBsp = {};
  bsp_info_s m_pkgBsp = {};
  version_info_s m_tgtStack = {};
  version_info_s m_tgtMmi = {};
  bsp_info_s m_tgtBsp = {};

  // NV version of the image: 4 characters and a zero byte, empty when the image has none.
  char m_szBinaryNvVer[5] = {};

 private:
  void scan_offsets(const std::uint8_t* image, std::uint64_t size, std::uint64_t from, std::uint64_t to);
  void scan_offset(const std::uint8_t* image, std::uint64_t size, std::uint64_t o);
  void take_nv_version();
  bool refuse_foreign_stack();
  void Log(const std::string& text, platform::COLORREF colour = platform::kColourError);
  void PostRefusal(res::TextId text);

  FirmwareHost& m_host;
};

}  // namespace firmware
