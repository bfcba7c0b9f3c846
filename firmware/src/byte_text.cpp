/*
 * Implements ByteText's searches and the slot reader. string_at cuts the view at its first zero
 * byte. find searches only inside that string and turns the hit back into a view offset. has_at
 * compares through at(), so a word running past the end meets zero bytes and fails.
 */
#include "byte_text.h"

#include <cstring>

namespace firmware {

std::string_view ByteText::string_at(std::size_t from) const {
  // A start at or past the end gives an empty string, so find then returns npos.
  if (from >= m_bytes.size()) return {};
  const std::string_view rest = m_bytes.substr(from);
  const std::size_t zero = rest.find('\0');
  return zero == npos ? rest : rest.substr(0, zero);
}

std::size_t ByteText::find(std::size_t from, std::string_view needle) const {
  const std::size_t found = string_at(from).find(needle);
  return found == npos ? npos : from + found;
}

bool ByteText::has_at(std::size_t pos, std::string_view word) const {
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (at(pos + i) != static_cast<unsigned char>(word[i])) return false;
  }
  return true;
}

std::string_view SlotString(const char* slot, std::size_t size) {
  const void* zero = std::memchr(slot, 0, size);
  return {slot, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - slot) : size};
}

}  // namespace firmware
