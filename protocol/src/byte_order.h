/*
 * Builds and reads little-endian numbers with shifts one byte at a time, so the result does not
 * depend on the host's byte order.
 */
#pragma once
// Little-endian packing of the download protocol's numbers, independent of the host's order.
#include <cstdint>

namespace protocol::le {

inline void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint16_t Get16(const std::uint8_t* p) {
  // p[1] is promoted to int before the shift, so shifting by 8 stays in range.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Get32(const std::uint8_t* p) {
  // Each byte is cast before shifting, so a top byte of 0x80 or more does not overflow an int.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace protocol::le
