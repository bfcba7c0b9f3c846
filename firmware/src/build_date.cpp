/*
 * Reads a build date such as "Mar 21 2016 14:05:09" from a version text into a version record.
 * ParseBuildDate picks the month by searching for the month words in table order. It then reads
 * the day as one or two digits, depending on where the blank falls, and then the four-digit year.
 * Last come the hour, minute and second, as two-digit fields after colon checks. TwoDigits and
 * FourDigits build values with the unchecked DigitValue, so a non-digit byte gives a wrong number
 * rather than a failure.
 */
#include "build_date.h"

#include <cstdint>
#include <iterator>

namespace firmware {
namespace {

// In this order: the first word found anywhere in the text wins, so "Jan" beats "Mar" even
// when "Mar" comes first. "KKK" is the placeholder of an undated build.
constexpr const char* kMonthWords[] = {"KKK", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::uint8_t TwoDigits(const ByteText& text, std::size_t at) {
  return static_cast<std::uint8_t>(10 * DigitValue(text.at(at)) + DigitValue(text.at(at + 1)));
}

std::int32_t FourDigits(const ByteText& text, std::size_t at) {
  std::int32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value * 10 + DigitValue(text.at(at + i));
  return value;
}

}  // namespace

void ParseBuildDate(const ByteText& text, std::size_t start, version_info_s& record, YearEnd rule) {
  std::size_t q = ByteText::npos;
  for (std::uint8_t month = 0; month < std::size(kMonthWords); ++month) {
    q = text.find(start, kMonthWords[month]);
    if (q != ByteText::npos) {
      record.month = month;
      break;
    }
  }
  if (q == ByteText::npos) return;

  record.time_valid = true;
  std::size_t r = 0;
  // Worked: in "Mar 5 2016" q is at 'M', the blank is at q+5 and the year starts at q+6. In "Mar
  // 21 2016" the blank is at q+6 and the year starts at q+7.
  if (text.at(q + 5) == ' ') {
    record.day = static_cast<std::uint8_t>(DigitValue(text.at(q + 4)));
    r = q + 6;
  } else if (text.at(q + 6) == ' ') {
    record.day = TwoDigits(text, q + 4);
    r = q + 7;
  } else {
    record.time_valid = false;
    return;
  }

  record.year = FourDigits(text, r);
  const unsigned char after_year = text.at(r + 4);
  if (!(after_year == ' ' || (rule == YearEnd::BlankOrZero && after_year == 0))) {
    record.time_valid = false;
    return;
  }

  // s skips the byte after the year whether it was a blank or a zero, so with BlankOrZero the time
  // is read from the next string.
  const std::size_t s = r + 5;
  if (text.at(s + 2) != ':') {
    record.time_valid = false;
    return;
  }
  record.hour = TwoDigits(text, s);
  if (text.at(s + 5) != ':') {
    record.time_valid = false;
    return;
  }
  record.minute = TwoDigits(text, s + 3);
  record.second = TwoDigits(text, s + 6);
}

}  // namespace firmware
