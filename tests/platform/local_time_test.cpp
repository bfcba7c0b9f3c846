// The record's time stamps: local time with the zone's offset, worked out on every system
// (Windows' strftime has no numeric %z), across the turn of a year both ways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/local_time.h"

namespace {

// Sets the C runtime's time zone from a POSIX TZ text for the test's span.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
  }
  void TearDown() override { SetZone(saved_ ? saved_->c_str() : ""); }

  static void SetZone(const char* zone) {
#ifdef _WIN32
    ::_putenv_s("TZ", zone);
    ::_tzset();
#else
    if (*zone == '\0') {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", zone, 1);
    }
    ::tzset();
#endif
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(ZoneTest, LocalTimeCarriesItsOffset) {
  constexpr std::time_t kLastHalfHourOf2026 = 1798759800;  // 2026-12-31T23:30:00Z
  constexpr std::time_t kNewYear2027Night = 1798768800;    // 2027-01-01T02:00:00Z
  struct Case {
    const char* zone;
    std::time_t when;
    const char* expected;
  };
  const Case cases[] = {
      {"UTC0", kLastHalfHourOf2026, "2026-12-31T23:30:00+0000"},
      {"XYZ-01:30", kLastHalfHourOf2026, "2027-01-01T01:00:00+0130"},  // east of Greenwich, into the new year
      {"XYZ05", kNewYear2027Night, "2026-12-31T21:00:00-0500"},        // west, back into the old year
      {"XYZ-10", 1781000000, "2026-06-09T20:13:20+1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    SetZone(c.zone);
    EXPECT_EQ(platform::LocalTimestamp(c.when), c.expected);
  }
}

}  // namespace
