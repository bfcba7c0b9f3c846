#pragma once
// 8-bit version texts as the parsers read them: a byte view in which a position past its
// end reads as a zero byte, and C-string searches that stop at the first zero byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace firmware {

class ByteText {
 public:
  static constexpr std::size_t npos = std::string_view::npos;

  explicit ByteText(std::string_view bytes) : m_bytes(bytes) {}

  unsigned char at(std::size_t i) const {
    return i < m_bytes.size() ? static_cast<unsigned char>(m_bytes[i]) : 0;
  }
  // The string that starts at `from`: up to its first zero byte or the end of the view.
  std::string_view string_at(std::size_t from) const;
  // First occurrence of `needle` in the string that starts at `from`; npos when none.
  std::size_t find(std::size_t from, std::string_view needle) const;
  bool has_at(std::size_t pos, std::string_view word) const;

 private:
  std::string_view m_bytes;
};

// A text slot as a string: up to its first zero byte.
std::string_view SlotString(const char* slot, std::size_t size);

// Digit rules of the version texts: a character c counts as the value c - 48, unchecked.
inline int DigitValue(unsigned char c) { return static_cast<int>(c) - 48; }

// Adds one digit to a version number: the first digit of a number assigns it, each further
// digit makes it 10 x old + digit.
inline void AddVersionDigit(std::uint32_t& number, bool& started, unsigned char c) {
  const auto digit = static_cast<std::uint32_t>(DigitValue(c));
  number = started ? number * 10u + digit : digit;
  started = true;
}

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace firmware
