#pragma once
// The old binary that the modem-mode handset is programmed with, the handset's version
// answer, and the rules that compare the two. Texts are the handset's 8-bit bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "res/text_id.h"

namespace modem {

inline constexpr char kOldBinaryHeader[] = "Velmora VZ New LCD";
inline constexpr std::size_t kHeaderOffset = 28;
inline constexpr std::size_t kBootTextOffset = 0x8000;

// The version fields both sides carry. Positions 3, 5 and 6 of `version` are its digits,
// 11 and 12 its edition code.
struct VersionFields {
  std::array<char, 13> version{};
  std::array<char, 11> second{};
  std::array<char, 8> third{};
};

struct OldBinaryInfo {
  bool headerOk = false;     // "Velmora VZ New LCD" at offset 28
  bool markerFound = false;  // a blank followed by "VZ_" and a whole version block after it
  VersionFields fields;
  std::array<char, 10> nvText{};    // what the handset's NV check answer must hold
  std::array<char, 11> bootText{};  // at 0x8000; zeros where the image is shorter
};

// Reads the header, the version block after the first " VZ_" (searched in all but the last
// 10 bytes) and the boot text.
OldBinaryInfo ParseOldBinary(std::span<const std::uint8_t> image);

inline constexpr std::size_t kVersionAnswerSize = 64;

struct HandsetVersion {
  VersionFields fields;
  std::array<char, 10> bootText{};
};

// The answer to AT+SYSVer as read into its 64-byte buffer (shorter answers are zero-filled):
// the fields from the first "VZ_" among positions 0..12 (13 when there is none), the boot
// text at 45..54.
HandsetVersion ParseVersionAnswer(std::span<const std::uint8_t> answer);

// What the version rules decide before START.
struct VersionVerdict {
  bool bootDiffers = false;       // the boot sectors are erased as well
  res::TextId warning = res::TextId::None;
  bool disableStart = false;      // the image must not be written
};

VersionVerdict ApplyVersionRules(const HandsetVersion& handset, const OldBinaryInfo& image);

// True when `marker` begins at one of the first `positions` positions of `data`.
bool MarkerWithin(std::span<const std::uint8_t> data, std::string_view marker, std::size_t positions = 25);

}  // namespace modem
