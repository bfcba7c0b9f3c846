#pragma once
// The bodies that the download protocol builds (setup, finish) and reads (setup response).
#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/crc_date.h"

namespace protocol {

inline constexpr std::size_t kSetupBodySize = 17;
inline constexpr std::size_t kFinishBodySize = 50;
inline constexpr std::size_t kSetupResponseSize = 111;
inline constexpr std::size_t kSlotVersionSize = 16;

// Transfer modes of the setup request.
inline constexpr std::uint8_t kModeWithoutBootloader = 0;
inline constexpr std::uint8_t kModeWholeImage = 1;

// Setup body: mode, segment size 65536, length of the image part, CRC-32 of bytes 0..12.
std::array<std::uint8_t, kSetupBodySize> BuildSetupBody(std::uint8_t mode, std::uint64_t length);

// One slot of the finish body: a 16-byte version text and its date.
struct FinishSlot {
  std::array<std::uint8_t, kSlotVersionSize> version{};
  DateRecord date;
};

// Finish body: slot A, slot B, CRC-32 of bytes 0..45.
std::array<std::uint8_t, kFinishBodySize> BuildFinishBody(const FinishSlot& a, const FinishSlot& b);

// The parsed body of an accepted setup response.
struct SetupResponse {
  std::uint8_t mode = 0;
  std::array<std::uint8_t, 64> bspText{};
  DateRecord bspDate;
  std::array<std::uint8_t, 16> tetText{};
  DateRecord tetDate;
  std::array<std::uint8_t, 16> thirdText{};
  std::uint32_t crc = 0;
};

// Parses a setup response body of `length` bytes. False, with `out` untouched, when the body
// is shorter than 111 bytes or its CRC-32 (over bytes 0..106) is wrong. On success the BSP
// date is cleared when the handset's BSP record is not valid, and the TET date when the TET
// text does not begin with "QVT".
bool ParseSetupResponse(const std::uint8_t* body, std::size_t length, bool handsetBspValid, SetupResponse& out);

}  // namespace protocol
