#pragma once
// The download protocol's checksum and its two date forms: the 7-byte date record that the
// finish request carries, and the 40-bit packed date of the setup response.
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace protocol {

// CRC-32 (zlib, IEEE 802.3) of the bytes, started from 0 as every checksum of the protocol is.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length);

struct DateRecord {
  std::uint16_t year = 0;  // 14 bits on the line
  std::uint8_t month = 0;  // 1..12, 4 bits
  std::uint8_t day = 0;    // 1..31, 5 bits
  std::uint8_t hour = 0;   // 0..23, 5 bits
  std::uint8_t minute = 0; // 0..59, 6 bits
  std::uint8_t second = 0; // 0..59, 6 bits

  bool operator==(const DateRecord&) const = default;
};

inline constexpr std::size_t kDateRecordSize = 7;
inline constexpr std::size_t kPackedDateSize = 5;

// Writes the 7-byte record: year as a 16-bit little-endian number, then month, day, hour,
// minute, second; bits beyond each field's width are 0.
void PutDateRecord(const DateRecord& date, std::uint8_t* out);

// Unpacks the 40-bit little-endian date: year bits 0..13, month 14..17, day 18..22,
// hour 23..27, minute 28..33, second 34..39.
DateRecord UnpackPackedDate(const std::uint8_t* packed);

// The calendar date and time of a broken-down local time (year as written, month 1..12).
DateRecord DateFromLocalTime(const std::tm& local);

}  // namespace protocol
