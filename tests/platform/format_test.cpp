// The log's formatting: the GNU conversions the log lines use work on every system (MinGW's
// own printf would not know %zu), and long texts are not cut.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/format.h"

namespace {

TEST(StrFormat, SizesWideNumbersAndLongTexts) {
  const std::size_t size = 4097;
  const long long big = -9000000000LL;
  EXPECT_EQ(platform::StrFormat("%zu of %zu bytes, %lld, %04o, %s", size, std::size_t{0}, big, 0660u, "COM5"),
            "4097 of 0 bytes, -9000000000, 0660, COM5");
  const std::string line(5000, 'x');
  EXPECT_EQ(platform::StrFormat("[%s]", line.c_str()), "[" + line + "]");
}

}  // namespace
