#include "entry_name.h"

#include <algorithm>

#include "platform/utf8.h"

namespace firmware {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One pass of the three removals, in their order; true when the name changed.
bool StripOnce(std::string& name) {
  const std::string before = name;
  // One UTF-16 character (a BMP character: 1 to 3 UTF-8 bytes) followed by a colon.
  const std::size_t lead = name.empty() ? 0 : platform::Utf8SequenceLength(name);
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
    const std::size_t length = platform::Utf8SequenceLength(raw);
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
