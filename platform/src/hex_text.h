#pragma once
// Hexadecimal numbers in the texts the registry providers read.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

inline bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 1 to `max_digits` hexadecimal digits and nothing else (max_digits at most 8).
inline bool ParseHex(std::string_view text, std::size_t max_digits, std::uint32_t& value) {
  if (text.empty() || text.size() > max_digits) return false;
  std::uint32_t result = 0;
  for (const char c : text) {
    if (!IsHexDigit(c)) return false;
    result = result * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  value = result;
  return true;
}

}  // namespace platform
