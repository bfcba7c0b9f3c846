#include "entry_name.h"

#include <algorithm>

namespace firmware {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when there is none.
std::size_t WellFormedLength(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// One pass of the three removals, in their order; true when the name changed.
bool StripOnce(std::string& name) {
  const std::string before = name;
  // One UTF-16 character (a BMP character: 1 to 3 UTF-8 bytes) followed by a colon.
  const std::size_t lead = name.empty() ? 0 : WellFormedLength(name);
  if (lead >= 1 && lead <= 3 && name.size() > lead && name[lead] == ':') name.erase(0, lead + 1);
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.erase(0, 1);
  std::size_t first = std::string::npos;
  for (const std::string_view climb : {"\\..\\", "\\../", "/../", "/..\\"}) {
    first = std::min(first, name.find(climb));
  }
  if (first != std::string::npos) name.erase(0, first + 4);
  return name != before;
}

}  // namespace

std::string EntryNameFromArchive(std::string_view raw) {
  std::string name;
  name.reserve(raw.size());
  while (!raw.empty()) {
    const std::size_t length = WellFormedLength(raw);
    if (length == 0) {
      name += kReplacement;
      raw.remove_prefix(1);
    } else {
      name += raw.substr(0, length);
      raw.remove_prefix(length);
    }
  }
  return name;
}

std::string SanitiseEntryName(std::string name) {
  while (StripOnce(name)) {
  }
  return name;
}

bool IsOldBinaryName(std::string_view name) { return name.starts_with("VZ_"); }

bool IsImageName(std::string_view name) { return name.starts_with("SOCMN_") || name.starts_with("VZM_v"); }

}  // namespace firmware
