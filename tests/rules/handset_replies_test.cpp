// The handset's version replies: at+hwver with the port search's mark, at+ggmr with the
// EMERGENCY mode and the build-time check, AT+SYSVer on the handset side.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "firmware/handset_replies.h"
#include "rules_host.h"

namespace {

using firmware::CFirmwareVersions;
using firmware::CHandsetReplies;
using firmware::version_info_s;
using rulestest::RulesHost;

// Members are built in declaration order: host, then versions over the host, then replies over the
// versions. The baud rate differs from the host's default, so a marked candidate is recognisable
// by its baud_rate.
struct Bench {
  Bench() : versions(host), replies(versions) {
    host.candidates = {{0, "ttyUSB0", 0}, {0, "ttyUSB1", 0}};
    host.m_nCurConnectRetry = 3;  // candidate 1, second pass
    host.m_nBaudRate = 460800;
  }
  RulesHost host;
  CFirmwareVersions versions;
  CHandsetReplies replies;
};

// The cases show the rules. An S9 hardware prefix marks the candidate even when the rest fails to
// parse. S8 counts only with forced boot. S7 and ERROR do neither. Once the port is fixed, a reply
// still parses but no candidate is marked.
TEST(HwverReply, ParsesAndMarksTheCandidateUnderTest) {
  const struct {
    const char* name;
    std::string line;
    int force_boot;
    bool port_fixed;
    bool parsed;
    bool marked;
  } cases[] = {
      {"reply word and CR LF", "+HWVER: S9AA0000000 V1.2.3\r\n", 0, false, true, true},
      {"bare line", "S9AA0000000 V1.2.3\r\n", 0, false, true, true},
      {"S9 then a failing parse still marks", "S9A?0000000 V1.2.3\r\n", 0, false, false, true},
      {"S8 without forced boot", "S8AA0000000 V1.2.3\r\n", 0, false, false, false},
      {"S8 with forced boot", "S8AA0000000 V1.2.3\r\n", 1, false, true, true},
      {"other hardware", "S7AA0000000 V1.2.3\r\n", 1, false, false, false},
      {"ERROR", "ERROR\r\n", 0, false, false, false},
      {"port already fixed", "+HWVER: S9AA0000000 V1.2.3\r\n", 0, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bench for each case keeps marks and parsed fields from leaking into the next case.
    Bench b;
    b.host.m_nForceBoot = c.force_boot;
    b.host.m_bPortFixed = c.port_fixed;
    EXPECT_EQ(b.replies.parse_hwver_reply(c.line), c.parsed);
    // The handset boot record's valid flag follows the parse result exactly.
    EXPECT_EQ(b.versions.m_tgtBsp.valid, c.parsed);
    // Candidate 0 must stay unmarked, because the retry count of 3 with two candidates selects
    // index 1.
    EXPECT_EQ(b.host.candidates[0].found, 0);
    EXPECT_EQ(b.host.candidates[1].found, c.marked ? 1 : 0);
    EXPECT_EQ(b.host.candidates[1].baud_rate, c.marked ? 460800 : 0);
    if (c.parsed) {
      // The numbers end at the carriage return.
      EXPECT_EQ(b.versions.m_tgtBsp.major, 1u);
      EXPECT_EQ(b.versions.m_tgtBsp.minor, 2u);
      EXPECT_EQ(b.versions.m_tgtBsp.build, 3u);
    }
  }
}

// If "+HWVER: " (with its blank) occurs anywhere, the text after it is returned, even after ERROR.
// Otherwise an ERROR line gives nullopt and any other line is returned whole.
TEST(HwverReply, TextHandedToTheParser) {
  EXPECT_EQ(firmware::HwverReplyText("+HWVER: S9AA"), "S9AA");
  EXPECT_EQ(firmware::HwverReplyText("xx+HWVER: S9AA"), "S9AA");
  EXPECT_EQ(firmware::HwverReplyText("+HWVER:S9AA"), "+HWVER:S9AA");  // the blank belongs to the word
  EXPECT_EQ(firmware::HwverReplyText("ERROR\r\n"), std::nullopt);
  EXPECT_EQ(firmware::HwverReplyText("ERROR +HWVER: S9AA"), "S9AA");
}

// Expected return value and resulting m_tgtStack fields for one reply line.
struct StackCase {
  const char* name;
  std::string line;
  bool result;
  bool valid;
  bool emergency;
  std::uint32_t major, minor, build;
  bool time_valid;
};

// The table shows the rules. Without "VZ_SAT" nothing becomes valid. "_V" must introduce the
// numbers, and a fourth dotted number fails the call yet keeps 1.4.2 and valid. A year below 1001,
// or a NUL byte before the time, leaves time_valid false. EMERGENCY counts only at the line start,
// and only its first eight characters are compared.
TEST(TargetStackVersion, Replies) {
  const StackCase cases[] = {
      {"version and date", "+GMR: VZ_SAT_X_V1.4.2 Mar 21 2016 14:05:09\r\n", true, true, false, 1, 4, 2, true},
      {"implausible year", "VZ_SAT_X_V1.4.2 Mar 21 0999 14:05:09\r\n", true, true, false, 1, 4, 2, false},
      {"no date", "VZ_SAT_X_V1.4.2\r\n", true, true, false, 1, 4, 2, false},
      {"zero byte after the year", std::string("VZ_SAT_V1.4.2 Mar 21 2016") + '\0' + "14:05:09", true, true, false,
       1, 4, 2, false},
      {"no _V", "VZ_SAT_X 1.4.2\r\n", false, true, false, 0, 0, 0, false},
      {"third dot", "VZ_SAT_V1.4.2.7 Mar 21 2016 14:05:09", false, true, false, 1, 4, 2, false},
      {"no VZ_SAT", "+GMR: 1.4.2\r\n", false, false, false, 0, 0, 0, false},
      {"EMERGENCY", "EMERGENCY\r\n", true, true, true, 0, 0, 0, false},
      {"eight characters compared", "EMERGENCX\r\n", true, true, true, 0, 0, 0, false},
      {"EMERGENCY later in the line is no emergency", "+GMR: EMERGENCY\r\n", false, false, false, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    const version_info_s& r = b.versions.m_tgtStack;
    EXPECT_EQ(b.replies.parse_target_stack_version(c.line), c.result);
    EXPECT_EQ(r.valid, c.valid);
    EXPECT_EQ(r.emergency, c.emergency);
    EXPECT_EQ(r.major, c.major);
    EXPECT_EQ(r.minor, c.minor);
    EXPECT_EQ(r.build, c.build);
    EXPECT_EQ(r.time_valid, c.time_valid);
    // In emergency mode the version text is replaced by a fixed description, because there are no
    // numbers to show.
    if (c.emergency) {
      EXPECT_STREQ(r.text, "Emergency mode, S/W version unknown");
    }
  }
}

// The stored text is the line after "+GMR: ", CR LF included. The month name "Mar" becomes 3.
TEST(TargetStackVersion, RecordsTheVersionTextAndDate) {
  Bench b;
  const version_info_s& r = b.versions.m_tgtStack;
  EXPECT_TRUE(b.replies.parse_target_stack_version("+GMR: VZ_SAT_X_V1.4.2 Mar 21 2016 14:05:09\r\n"));
  EXPECT_STREQ(r.text, "VZ_SAT_X_V1.4.2 Mar 21 2016 14:05:09\r\n");
  EXPECT_EQ(r.month, 3);
  EXPECT_EQ(r.day, 21);
  EXPECT_EQ(r.year, 2016);
  EXPECT_EQ(r.hour, 14);
  EXPECT_EQ(r.minute, 5);
  EXPECT_EQ(r.second, 9);

  // EMERGENCY keeps the numbers of an earlier reply; a normal reply clears the mode again.
  EXPECT_TRUE(b.replies.parse_target_stack_version("EMERGENCY\r\n"));
  // An EMERGENCY reply clears neither the numbers nor time_valid left by the earlier reply.
  EXPECT_EQ(r.major, 1u);
  EXPECT_TRUE(r.time_valid);
  EXPECT_TRUE(b.replies.parse_target_stack_version("VZ_SAT_V2.0.0\r\n"));
  EXPECT_FALSE(r.emergency);
}

// validate_build_time only ever clears time_valid. The year must exceed 1000, month ≤ 12, day ≤
// 31, hour ≤ 23, and minute and second ≤ 59. Month and day 0 are not rejected.
TEST(TargetStackVersion, ValidateBuildTime) {
  const struct {
    const char* name;
    int year, month, day, hour, minute, second;
    bool stays_valid;
  } cases[] = {
      {"plausible", 2016, 3, 21, 14, 5, 9, true},
      {"month and day 0 pass", 2016, 0, 0, 0, 0, 0, true},
      {"upper limits", 1001, 12, 31, 23, 59, 59, true},
      {"year 1000", 1000, 3, 21, 14, 5, 9, false},
      {"month 13", 2016, 13, 21, 14, 5, 9, false},
      {"day 32", 2016, 3, 32, 14, 5, 9, false},
      {"hour 24", 2016, 3, 21, 24, 5, 9, false},
      {"minute 60", 2016, 3, 21, 14, 60, 9, false},
      {"second 60", 2016, 3, 21, 14, 5, 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench b;
    version_info_s& r = b.versions.m_tgtStack;
    r.time_valid = true;
    r.year = c.year;
    r.month = static_cast<std::uint8_t>(c.month);
    r.day = static_cast<std::uint8_t>(c.day);
    r.hour = static_cast<std::uint8_t>(c.hour);
    r.minute = static_cast<std::uint8_t>(c.minute);
    r.second = static_cast<std::uint8_t>(c.second);
    b.replies.validate_build_time();
    EXPECT_EQ(r.time_valid, c.stays_valid);
  }
  Bench b;  // a date that was not parsed stays not valid
  b.replies.validate_build_time();
  EXPECT_FALSE(b.versions.m_tgtStack.time_valid);
}

// The first reply's two-number form gives build 0, mode 1 and type 2. The second reply has three
// numbers and gives mode 2. A line without the leading "OK" fails and clears valid, even though
// the record was valid before.
TEST(SystemVersionReply, HandsetSide) {
  Bench b;
  const version_info_s& r = b.versions.m_tgtMmi;
  ASSERT_TRUE(b.versions.parse_mmi_version("OK+SYSVer:VZM_v2.15_ML_VL_Mar 21 2016 14:05:09\r\n",
                                           firmware::VersionSide::Handset));
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(r.major, 2u);
  EXPECT_EQ(r.minor, 15u);
  EXPECT_EQ(r.build, 0u);
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.type, 2);
  EXPECT_TRUE(r.time_valid);
  EXPECT_EQ(r.month, 3);

  ASSERT_TRUE(b.versions.parse_mmi_version("OK+SYSVer:SOCMN_3.1.7_GL_VL_Jan 5 2017 08:00:00\r\n",
                                           firmware::VersionSide::Handset));
  EXPECT_EQ(r.major, 3u);
  EXPECT_EQ(r.minor, 1u);
  EXPECT_EQ(r.build, 7u);
  EXPECT_EQ(r.mode, 2);
  EXPECT_EQ(r.day, 5);

  EXPECT_FALSE(b.versions.parse_mmi_version("+SYSVer:VZM_v2.15_ML\r\n", firmware::VersionSide::Handset));
  EXPECT_FALSE(r.valid);
}

}  // namespace
