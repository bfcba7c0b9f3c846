/*
 * Packs the setup and finish request bodies at fixed offsets, each closed by a little-endian
 * CRC-32 of the bytes before it. It also checks a setup response's CRC and decodes its fields.
 */
#include "protocol/bodies.h"

#include <cstring>

#include "byte_order.h"
#include "protocol/frame.h"

namespace protocol {

// Offsets are mode 0, segment size 1..4, length 5..12, and CRC 13..16.
std::array<std::uint8_t, kSetupBodySize> BuildSetupBody(std::uint8_t mode, std::uint64_t length) {
  std::array<std::uint8_t, kSetupBodySize> body{};
  body[0] = mode;
  le::Put32(body.data() + 1, kSegmentSize);
  le::Put64(body.data() + 5, length);
  le::Put32(body.data() + 13, Crc32(body.data(), 13));
  return body;
}

// Offsets are A's version 0..15, A's date 16..22, B's version 23..38, B's date 39..45, and CRC
// 46..49.
std::array<std::uint8_t, kFinishBodySize> BuildFinishBody(const FinishSlot& a, const FinishSlot& b) {
  std::array<std::uint8_t, kFinishBodySize> body{};
  std::memcpy(body.data(), a.version.data(), kSlotVersionSize);
  PutDateRecord(a.date, body.data() + 16);
  std::memcpy(body.data() + 23, b.version.data(), kSlotVersionSize);
  PutDateRecord(b.date, body.data() + 39);
  le::Put32(body.data() + 46, Crc32(body.data(), 46));
  return body;
}

// Offsets are mode 0, BSP text 1..64, BSP date 65..69, TET text 70..85, TET date 86..90, third
// text 91..106, and CRC 107..110. Bytes beyond 111 are ignored.
bool ParseSetupResponse(const std::uint8_t* body, std::size_t length, bool handsetBspValid, SetupResponse& out) {
  if (length < kSetupResponseSize) return false;
  const std::uint32_t crc = le::Get32(body + 107);
  if (Crc32(body, 107) != crc) return false;

  out.mode = body[0];
  std::memcpy(out.bspText.data(), body + 1, out.bspText.size());
  out.bspDate = UnpackPackedDate(body + 65);
  std::memcpy(out.tetText.data(), body + 70, out.tetText.size());
  out.tetDate = UnpackPackedDate(body + 86);
  std::memcpy(out.thirdText.data(), body + 91, out.thirdText.size());
  out.crc = crc;

  // The dates are cleared after unpacking, so the texts are kept either way.
  if (!handsetBspValid) out.bspDate = DateRecord{};
  if (std::memcmp(out.tetText.data(), "QVT", 3) != 0) out.tetDate = DateRecord{};
  return true;
}

}  // namespace protocol
