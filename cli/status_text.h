#pragma once
// The dialog's status texts are padded with blanks to the width of the status line; a
// terminal shows them, and --events gives them, without that padding.
#include <string>

namespace cli {

inline std::string WithoutPadding(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace cli
