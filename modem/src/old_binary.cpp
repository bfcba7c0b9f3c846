/*
 * Reads version text from a firmware image and from a handset's answer, then compares them.
 * ParseOldBinary takes fixed-width fields after the first blank followed by "VZ_".
 * ParseVersionAnswer reads the same fields one byte closer together. ApplyVersionRules turns both
 * into a warning and a start verdict. Every field is zero-filled first, so short sources leave
 * zeros.
 */
#include "modem/old_binary.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace modem {
namespace {

template <std::size_t N>
void CopyAt(std::span<const std::uint8_t> data, std::size_t offset, std::array<char, N>& to) {
  // Zero-fills first, so bytes past the end of `data` read as 0.
  to.fill(0);
  for (std::size_t i = 0; i < N && offset + i < data.size(); ++i) to[i] = static_cast<char>(data[offset + i]);
}

bool BytesAt(std::span<const std::uint8_t> data, std::size_t offset, std::string_view text) {
  // The length check runs before memcmp, so the compare never reads past the data.
  return offset + text.size() <= data.size() && std::memcmp(data.data() + offset, text.data(), text.size()) == 0;
}

// The version block after the blank: 13 + 2 + 11 + 1 + 8 + 4 + 11 bytes.
constexpr std::size_t kVersionBlockSize = 50;

}  // namespace

OldBinaryInfo ParseOldBinary(std::span<const std::uint8_t> image) {
  OldBinaryInfo info;
  info.headerOk = BytesAt(image, kHeaderOffset, kOldBinaryHeader);
  CopyAt(image, kBootTextOffset, info.bootText);
  // The loop bound subtracts 10, which would wrap for images this small.
  if (image.size() <= 10) return info;
  for (std::size_t blank = 0; blank < image.size() - 10; ++blank) {
    if (image[blank] != ' ' || !BytesAt(image, blank + 1, "VZ_")) continue;
    const std::size_t p = blank + 1;
    // A marker too close to the end to hold the whole block is no version block.
    if (p + kVersionBlockSize > image.size()) return info;
    info.markerFound = true;
    CopyAt(image, p, info.fields.version);
    CopyAt(image, p + 15, info.fields.second);
    CopyAt(image, p + 27, info.fields.third);
    CopyAt(image, p + 39, info.nvText);
    return info;
  }
  return info;
}

HandsetVersion ParseVersionAnswer(std::span<const std::uint8_t> answer) {
  std::array<std::uint8_t, kVersionAnswerSize> buffer{};
  // A short answer is zero-padded and a long one cut, so every read below stays inside the buffer.
  std::copy_n(answer.begin(), std::min(answer.size(), buffer.size()), buffer.begin());
  const std::span<const std::uint8_t> all(buffer);
  std::size_t i = 0;
  while (i < 13 && !BytesAt(all, i, "VZ_")) ++i;
  HandsetVersion handset;
  // With no "VZ_" in the first 13 positions, i stays 13 and the fields are still read from there.
  CopyAt(all, i, handset.fields.version);
  CopyAt(all, i + 14, handset.fields.second);
  CopyAt(all, i + 26, handset.fields.third);
  CopyAt(all, 45, handset.bootText);
  return handset;
}

VersionVerdict ApplyVersionRules(const HandsetVersion& handset, const OldBinaryInfo& image) {
  VersionVerdict verdict;
  // The handset's 10 bytes and a terminating zero against the image's 11.
  std::array<char, 11> handsetBoot{};
  std::copy(handset.bootText.begin(), handset.bootText.end(), handsetBoot.begin());
  verdict.bootDiffers = handsetBoot != image.bootText;

  const VersionFields& ours = handset.fields;
  const VersionFields& theirs = image.fields;
  // Equal versions never disable the start. The warning needs the other two fields equal too.
  if (ours.version == theirs.version) {
    if (ours.second == theirs.second && ours.third == theirs.third) verdict.warning = res::TextId::ModemSameVersion;
    return verdict;
  }
  if (ours.version[11] == theirs.version[11] && ours.version[12] == theirs.version[12]) {
    // The first differing position decides. Handset '2','4','1' against image '2','3','9' first
    // differs at 5, and '4' > '3' warns and disables the start. A smaller handset digit gives no
    // warning.
    for (const std::size_t digit : {3u, 5u, 6u}) {
      const auto mine = static_cast<unsigned char>(ours.version[digit]);
      const auto image_digit = static_cast<unsigned char>(theirs.version[digit]);
      if (mine == image_digit) continue;
      if (mine > image_digit) {
        verdict.warning = res::TextId::ModemLowerVersion;
        verdict.disableStart = true;
      }
      break;
    }
    return verdict;
  }
  if (ours.version[11] == 'A' && ours.version[12] == 'T') {
    verdict.warning = res::TextId::ModemForeignEdition;
    verdict.disableStart = true;
  }
  return verdict;
}

bool MarkerWithin(std::span<const std::uint8_t> data, std::string_view marker, std::size_t positions) {
  // A marker that would run past the data's end never matches.
  for (std::size_t i = 0; i < positions; ++i) {
    if (BytesAt(data, i, marker)) return true;
  }
  return false;
}

}  // namespace modem
