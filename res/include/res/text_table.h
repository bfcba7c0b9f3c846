#pragma once
// The user-visible texts, addressed by number.
#include <cstdint>
#include <string>

#include "res/text_id.h"

namespace res {

// The text with that number; empty for a number the table does not hold.
const std::string& LoadText(std::uint32_t number);
inline const std::string& LoadText(TextId id) { return LoadText(Number(id)); }

// Whether the table holds the number.
bool HasText(std::uint32_t number);
inline bool HasText(TextId id) { return HasText(Number(id)); }

// Status texts are padded with blanks to the width of the status line; a box, a terminal and
// an event stream show them without.
inline std::string WithoutPadding(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace res
