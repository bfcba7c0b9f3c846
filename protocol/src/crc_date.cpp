/*
 * Computes the zlib CRC-32 used in frame headers and converts dates between std::tm, a seven-byte
 * record with a little-endian year, and a bit-packed form read little-endian. PutDateRecord and
 * UnpackPackedDate use the same field widths: 14 bits of year, 4 of month, 5 each of day and hour,
 * and 6 each of minute and second.
 */
#include "protocol/crc_date.h"

#include <zlib.h>

#include "byte_order.h"

namespace protocol {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t length) {
  // zlib takes lengths as uInt; feed very large inputs in pieces.
  uLong crc = crc32(0L, Z_NULL, 0);
  // With a length of zero the loop is skipped and the initial value from crc32(0, Z_NULL, 0) is
  // returned; a length of 3 × 0x40000000 takes three passes of 0x40000000 each.
  while (length > 0) {
    const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
    crc = crc32(crc, data, piece);
    data += piece;
    length -= piece;
  }
  return static_cast<std::uint32_t>(crc);
}

void PutDateRecord(const DateRecord& date, std::uint8_t* out) {
  // Out-of-range values are masked, not checked: a year of 16385 is written as 1.
  le::Put16(out, static_cast<std::uint16_t>(date.year & 0x3FFF));
  out[2] = date.month & 0x0F;
  out[3] = date.day & 0x1F;
  out[4] = date.hour & 0x1F;
  out[5] = date.minute & 0x3F;
  out[6] = date.second & 0x3F;
}

DateRecord UnpackPackedDate(const std::uint8_t* packed) {
  std::uint64_t v = 0;
  // Bytes are read low first; the fields lie at bits 0–13 (year), 14–17 (month), 18–22 (day),
  // 23–27 (hour), 28–33 (minute) and 34–39 (second).
  for (std::size_t i = 0; i < kPackedDateSize; ++i) v |= static_cast<std::uint64_t>(packed[i]) << (8 * i);
  DateRecord date;
  date.year = static_cast<std::uint16_t>(v & 0x3FFF);
  date.month = static_cast<std::uint8_t>((v >> 14) & 0x0F);
  date.day = static_cast<std::uint8_t>((v >> 18) & 0x1F);
  date.hour = static_cast<std::uint8_t>((v >> 23) & 0x1F);
  date.minute = static_cast<std::uint8_t>((v >> 28) & 0x3F);
  date.second = static_cast<std::uint8_t>((v >> 34) & 0x3F);
  return date;
}

DateRecord DateFromLocalTime(const std::tm& local) {
  DateRecord date;
  // std::tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1; the other
  // fields pass through as they are.
  date.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  date.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  date.day = static_cast<std::uint8_t>(local.tm_mday);
  date.hour = static_cast<std::uint8_t>(local.tm_hour);
  date.minute = static_cast<std::uint8_t>(local.tm_min);
  date.second = static_cast<std::uint8_t>(local.tm_sec);
  return date;
}

}  // namespace protocol
