#pragma once
// What both systems' digest code share: the piece read at a time and the digest's text.
#include <cstddef>
#include <string>

namespace cli {

inline constexpr std::size_t kDigestPieceSize = 1 << 20;

inline std::string DigestHex(const unsigned char* digest, std::size_t length) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace cli
