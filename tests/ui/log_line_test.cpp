// The log window's line format, as --log writes it.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "ui/log_line.h"

namespace {

// 2015-03-07 09:05:02.047 local time.
std::chrono::system_clock::time_point At() {
  std::tm t{};
  t.tm_year = 115;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 2;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(47);
}

TEST(LogLineTest, StampPrefixAndLineBreak) {
  struct Case {
    const char* text;
    int kind;
    const char* expected;
  };
  const Case cases[] = {
      {"AT\n", 1, "[2015/03/07 09:05:02.047]T: AT\n"},
      {"OK\r\n", 2, "[2015/03/07 09:05:02.047]R: OK\r\n"},
      {"port search complete", 3, "[2015/03/07 09:05:02.047] port search complete\n"},
      {"two\nlines", 3, "[2015/03/07 09:05:02.047] two\nlines"},  // a break anywhere: none added
      {"cr\rinside", 3, "[2015/03/07 09:05:02.047] cr\rinside"},
      {"", 3, "[2015/03/07 09:05:02.047] \n"},
      {"no prefix", 0, "[2015/03/07 09:05:02.047]no prefix\n"},
      {"no prefix", 4, "[2015/03/07 09:05:02.047]no prefix\n"},
      // Handset text cannot drive the terminal the log is shown on; UTF-8 passes as it is.
      {"+HWVER:\x1b]0;x\x07\x1b[2J\tA\x7f\r\n", 2,
       "[2015/03/07 09:05:02.047]R: +HWVER:\\x1B]0;x\\x07\\x1B[2J\\x09A\\x7F\r\n"},
      {"\xed\x95\x9c", 3, "[2015/03/07 09:05:02.047] \xed\x95\x9c\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::FormatLogLine(c.text, c.kind, At()), c.expected) << c.text;
}

}  // namespace
