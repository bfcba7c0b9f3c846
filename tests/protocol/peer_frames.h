#pragma once
// The handset's side of the wire for tests, written apart from the product's frame code:
// reply frames as ReadFrame hands them over (without the first SYN), the setup response
// body, and a parsed request.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace peer {

using Bytes = std::vector<std::uint8_t>;

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

inline std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0L, p, static_cast<uInt>(n)));
}

// SYN STX cmd code seg Body R_Body crc body ETX.
inline Bytes Reply(char cmd, std::uint8_t code, std::uint16_t seg = 0, const Bytes& body = {}) {
  Bytes f(18 + body.size() + 1);
  f[0] = 0x96;
  f[1] = 0x82;
  f[2] = static_cast<std::uint8_t>(cmd);
  f[3] = code;
  f[4] = static_cast<std::uint8_t>(seg);
  f[5] = static_cast<std::uint8_t>(seg >> 8);
  Put32(f, 6, static_cast<std::uint32_t>(body.size()));
  Put32(f, 10, static_cast<std::uint32_t>(body.size()));
  Put32(f, 14, Crc(f.data() + 1, 13));
  std::copy(body.begin(), body.end(), f.begin() + 18);
  f.back() = 0x83;
  return f;
}

inline void PutPackedDate(Bytes& b, std::size_t at, unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi,
                          unsigned s) {
  const std::uint64_t v = std::uint64_t(y) | (std::uint64_t(mo) << 14) | (std::uint64_t(d) << 18) |
                          (std::uint64_t(h) << 23) | (std::uint64_t(mi) << 28) | (std::uint64_t(s) << 34);
  for (int i = 0; i < 5; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Setup response body: mode, BSP text (64), BSP date, TET text (16), TET date, third text, CRC.
inline Bytes SetupResponseBody(std::uint8_t mode, const std::string& bsp = "VZ_BSP_V1.2.3_BOOTLOADER_TEXT",
                               const std::string& tet = "QVT_TET_V0.9.1") {
  Bytes b(111, 0);
  b[0] = mode;
  std::copy(bsp.begin(), bsp.end(), b.begin() + 1);
  PutPackedDate(b, 65, 2014, 1, 3, 2, 1, 0);
  std::copy(tet.begin(), tet.end(), b.begin() + 70);
  PutPackedDate(b, 86, 2015, 6, 7, 8, 9, 10);
  const std::string third = "THIRD";
  std::copy(third.begin(), third.end(), b.begin() + 91);
  Put32(b, 107, Crc(b.data(), 107));
  return b;
}

// A request as it went on the line.
struct Request {
  Bytes bytes;
  char cmd() const { return static_cast<char>(bytes[3]); }
  std::uint8_t code() const { return bytes[4]; }
  std::uint16_t seg() const { return static_cast<std::uint16_t>(bytes[5] | (bytes[6] << 8)); }
  std::uint32_t body() const { return Get32(bytes, 7); }
  std::uint32_t rawBody() const { return Get32(bytes, 11); }
  Bytes Body() const { return Bytes(bytes.begin() + 19, bytes.begin() + 19 + body()); }
  // Whether the frame is well formed: SYN SYN STX, request code, header CRC, length, ETX.
  bool WellFormed() const {
    return bytes.size() >= 20 && bytes[0] == 0x96 && bytes[1] == 0x96 && bytes[2] == 0x82 && bytes[4] == 0xB0 &&
           Get32(bytes, 15) == Crc(bytes.data() + 2, 13) && bytes.size() == body() + 20u && bytes.back() == 0x83;
  }
  // The raw segment of a write request, inflated.
  Bytes Inflated() const {
    Bytes raw(rawBody() + 1);
    uLongf length = raw.size();
    const Bytes body = Body();
    if (uncompress(raw.data(), &length, body.data(), body.size()) != Z_OK) return {};
    raw.resize(length);
    return raw;
  }
};

}  // namespace peer
