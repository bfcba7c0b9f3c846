// The MMI, stack and BSP version parsers and the build date rules, image and handset sides.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_host.h"
#include "firmware/firmware_versions.h"

using firmware::BspSide;
using firmware::CFirmwareVersions;
using firmware::VersionSide;
using namespace std::string_literals;

namespace {

// One row of the MMI table: the text, the side it is parsed for, the expected return value and the
// expected record. The fields after `valid` have defaults, so a row that expects an invalid record
// or no time can end early. The test reads those fields only when `valid`, and then `time_valid`,
// are expected true.
struct MmiCase {
  const char* label;
  VersionSide side;
  std::string text;
  bool result;
  bool valid;
  unsigned major = 0, minor = 0, build = 0;
  int mode = 0, type = 0;
  bool time_valid = false;
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
};

// Runs once per MmiCase row, and each run gets its own FakeHost and CFirmwareVersions, so no
// record carries over from one row to the next.
class MmiVersion : public ::testing::TestWithParam<MmiCase> {};

TEST_P(MmiVersion, FillsTheSidesRecord) {
  const MmiCase& c = GetParam();
  FakeHost host;
  CFirmwareVersions versions(host);
  EXPECT_EQ(versions.parse_mmi_version(c.text, c.side), c.result);
  // Image text fills m_binMmi and handset text fills m_tgtMmi; only the record of the side parsed
  // is read.
  const auto& r = c.side == VersionSide::Image ? versions.m_binMmi : versions.m_tgtMmi;
  EXPECT_EQ(r.valid, c.valid);
  // A row such as no_dot lists no numbers at all, because they are never compared once the record
  // is expected invalid.
  if (!c.valid) return;
  EXPECT_EQ(r.major, c.major);
  EXPECT_EQ(r.minor, c.minor);
  EXPECT_EQ(r.build, c.build);
  EXPECT_EQ(r.mode, c.mode);
  EXPECT_EQ(r.type, c.type);
  EXPECT_EQ(r.time_valid, c.time_valid);
  // The date is compared only when the row expects a time, so rows that stop at `false` say
  // nothing about month through second.
  if (!c.time_valid) return;
  EXPECT_EQ(r.month, c.month);
  EXPECT_EQ(r.day, c.day);
  EXPECT_EQ(r.year, c.year);
  EXPECT_EQ(r.hour, c.hour);
  EXPECT_EQ(r.minute, c.minute);
  EXPECT_EQ(r.second, c.second);
}

// Traced on image_full_date: "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09" gives major 2, minor 15,
// build 0, ML as mode 1, VL as type 2, and then 3/21/2016 14:05:09. GL gives mode 2, and a token
// that is neither gives 0. In "2a3.1" the letter is skipped, so major is 23. For blank_as_digit,
// 10 * (' ' - 48) + ('5' - 48) = -155, which wraps to day 101. For unchecked_digits, the hour "1a"
// gives 10 * 1 + ('a' - 48) = 59.
constexpr auto kImage = VersionSide::Image;
constexpr auto kHandset = VersionSide::Handset;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, MmiVersion, ::testing::Values(
  MmiCase{"image_full_date", kImage, "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09", true, true, 2, 15, 0, 1, 2, true, 3, 21, 2016, 14, 5, 9},
  // The image side advances 5 characters from the underscore before VL: with one underscore
  // before the date it lands inside "Mar" and no month is found.
  MmiCase{"image_single_underscore", kImage, "VZM_v2.15_ML_VL_Mar 21 2016 14:05:09", true, true, 2, 15, 0, 1, 2, false},
  MmiCase{"handset_single_underscore", kHandset, "OK+SYSVer:VZM_v2.15_ML_VL_Mar 21 2016 14:05:09\r\n", true, true, 2, 15, 0, 1, 2, true, 3, 21, 2016, 14, 5, 9},
  MmiCase{"handset_socmn", kHandset, "OK+SYSVer:SOCMN_3.1.7_GL_VL_Jan 5 2017 08:00:00", true, true, 3, 1, 7, 2, 2, true, 1, 5, 2017, 8, 0, 0},
  MmiCase{"image_socm", kImage, " SOCMN_3.1.7_GL_VL__Jan 5 2017 08:00:00", true, true, 3, 1, 7, 2, 2, true, 1, 5, 2017, 8, 0, 0},
  MmiCase{"neither_ml_nor_gl", kImage, "VZM_v2.15.3_XX_VL_", true, true, 2, 15, 3, 0, 2, false},
  MmiCase{"no_firm_token", kImage, "VZM_v2.15_ML_XX__Mar 21 2016 14:05:09", true, true, 2, 15, 0, 1, 0, true, 3, 21, 2016, 14, 5, 9},
  MmiCase{"no_dot", kImage, "VZM_v2_ML", false, false},
  MmiCase{"three_dots", kImage, "VZM_v1.2.3.4_ML_VL_", false, false},
  MmiCase{"no_underscore_after_mode", kImage, "VZM_v1.2_XX", true, false},
  MmiCase{"other_characters_skipped", kImage, "VZM_v2a3.1_ML_VL_", true, true, 23, 1, 0, 1, 2, false},
  MmiCase{"image_prefix_missing", kImage, "XYZ_v2.15_ML_VL_", false, false},
  MmiCase{"handset_prefix_missing", kHandset, "VZM_v2.15_ML_VL_Mar 21 2016 14:05:09", false, false},
  // The first word of the month list found anywhere wins: Jan beats the earlier Mar.
  MmiCase{"month_list_order", kImage, "VZM_v1.0_ML_VL__Mar x Jan 5 2017 08:00:00", true, true, 1, 0, 0, 1, 2, true, 1, 5, 2017, 8, 0, 0},
  MmiCase{"placeholder_month", kImage, "VZM_v1.0_ML_VL__KKK 1 2000 00:00:00", true, true, 1, 0, 0, 1, 2, true, 0, 1, 2000, 0, 0, 0},
  // A one-digit day after two blanks goes through the two-digit rule, the blank a digit.
  MmiCase{"blank_as_digit", kImage, "VZM_v1.0_ML_VL__Mar  5 2016 14:05:09", true, true, 1, 0, 0, 1, 2, true, 3, 101, 2016, 14, 5, 9},
  MmiCase{"unchecked_digits", kImage, "VZM_v1.0_ML_VL__Mar 21 2016 1a:05:09", true, true, 1, 0, 0, 1, 2, true, 3, 21, 2016, 59, 5, 9},
  MmiCase{"missing_colon", kImage, "VZM_v1.0_ML_VL__Mar 21 2016 14-05:09", true, true, 1, 0, 0, 1, 2, false},
  MmiCase{"day_too_long", kImage, "VZM_v1.0_ML_VL__Mar 213 2016 14:05:09", true, true, 1, 0, 0, 1, 2, false},
  // In the image the time may follow in the next string, after a zero byte.
  MmiCase{"image_time_after_zero", kImage, "VZM_v2.15_ML_VL__Mar 21 2016\0" "14:05:09"s, true, true, 2, 15, 0, 1, 2, true, 3, 21, 2016, 14, 5, 9},
  MmiCase{"handset_zero_after_year", kHandset, "OK+SYSVer:VZM_v2.15_ML_VL_Mar 21 2016\0" "14:05:09"s, true, true, 2, 15, 0, 1, 2, false}
), [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST(MmiVersionNumbers, ANumberWithoutDigitsKeepsItsValue) {
  FakeHost host;
  CFirmwareVersions versions(host);
  // The preset values show whether the parse writes a field. With no digit before the dot, major
  // keeps its 7 while minor takes the 3.
  versions.m_tgtMmi.major = 7;
  versions.m_tgtMmi.minor = 9;
  // The handset side needs its "OK+SYSVer:" prefix, as handset_prefix_missing in the table shows.
  ASSERT_TRUE(versions.parse_mmi_version("OK+SYSVer:VZM_v.3_ML_VL_", kHandset));
  EXPECT_EQ(versions.m_tgtMmi.major, 7u);
  EXPECT_EQ(versions.m_tgtMmi.minor, 3u);
}

TEST(MmiVersionNumbers, TwoDigitFieldsWrapModulo256) {
  FakeHost host;
  CFirmwareVersions versions(host);
  // 10 * ('z' - 48) + ('z' - 48) = 814 = 3 * 256 + 46
  ASSERT_TRUE(versions.parse_mmi_version("VZM_v1.0_ML_VL__Mar zz 2016 14:05:09", kImage));
  // The day's characters are not checked to be digits, so "zz" still gives a valid time.
  EXPECT_TRUE(versions.m_binMmi.time_valid);
  EXPECT_EQ(versions.m_binMmi.day, 46);
}

// One row of the stack table. An empty `log` means the parse must log nothing at all, not merely
// that any log is accepted.
struct StackCase {
  const char* label;
  std::string text;
  bool result;
  bool valid;
  int type;
  unsigned major, minor, build;
  const char* log;  // a line the parse must log, or ""
};

class StackVersion : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackVersion, FillsTheImageStackRecord) {
  const StackCase& c = GetParam();
  FakeHost host;
  CFirmwareVersions versions(host);
  // The stack parser has only an image side, and it always fills m_binStack.
  EXPECT_EQ(versions.parse_binary_stack_version(c.text), c.result);
  const auto& r = versions.m_binStack;
  EXPECT_EQ(r.valid, c.valid);
  // Both branches matter: the failures that have a number must log it, and a clean parse must stay
  // silent. third_dot fails without any log.
  if (*c.log) {
    EXPECT_TRUE(host.Logged(c.log)) << c.log;
  } else {
    EXPECT_TRUE(host.logs.empty());
  }
  // The numbers are compared only after a true return. Every such row expects mode 1, VEL as type
  // 2 and TLM as type 1. Text after the version, like " junk 9.9", is ignored. A stray character,
  // as in "V1.x4", is logged and skipped and still gives 1.4.
  if (!c.result) return;
  EXPECT_EQ(r.type, c.type);
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(r.major, c.major);
  EXPECT_EQ(r.minor, c.minor);
  EXPECT_EQ(r.build, c.build);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, StackVersion, ::testing::Values(
  StackCase{"vel_normal", "VZ_SOC_TYPE_VEL_NORMAL_V1.4.2 junk 9.9", true, true, 2, 1, 4, 2, ""},
  StackCase{"tlm_with_suffix", "xxVZ_SOC_TYPE_TLM_NORMAL_B_V3.10", true, true, 1, 3, 10, 0, ""},
  StackCase{"no_word", "VZ_SOC_TYPO_VEL_NORMAL_V1.4.2", false, false, 0, 0, 0, 0, "parse_binary_stack_version fail 1\n"},
  StackCase{"unknown_type", "VZ_SOC_TYPE_ABC_NORMAL_V1.4.2", false, false, 0, 0, 0, 0, "parse_binary_stack_version fail 2\n"},
  StackCase{"not_normal", "VZ_SOC_TYPE_VEL_DEBUG__V1.4.2", false, false, 0, 0, 0, 0, "parse_binary_stack_version fail 4\n"},
  StackCase{"no_version", "VZ_SOC_TYPE_VEL_NORMAL", false, false, 0, 0, 0, 0, "parse_binary_stack_version fail 5\n"},
  StackCase{"third_dot", "VZ_SOC_TYPE_VEL_NORMAL_V1.4.2.7", false, false, 0, 0, 0, 0, ""},
  StackCase{"other_character", "VZ_SOC_TYPE_VEL_NORMAL_V1.x4", true, true, 2, 1, 4, 0,
            "in parse binary stack version parse, fail parse VZ_SOC_TYPE_VEL_NORMAL_V1.x4\n"}
), [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST(StackVersionText, CopiesTheStringFromItsWordOn) {
  FakeHost host;
  CFirmwareVersions versions(host);
  // 300 characters of tail make the input longer than the record's text can hold.
  const std::string tail(300, '7');
  ASSERT_TRUE(versions.parse_binary_stack_version("ab VZ_SOC_TYPE_VEL_NORMAL_V1 " + tail));
  const std::string text(versions.m_binStack.text);
  // The copy starts at the word, so the "ab " before it is dropped, and it is cut to 255
  // characters.
  EXPECT_EQ(text.size(), 255u);
  // rfind with position 0 matches only at the start, so this checks that the copied text begins
  // with the word.
  EXPECT_EQ(text.rfind("VZ_SOC_TYPE_VEL_NORMAL_V1 ", 0), 0u);
}

// One row of the BSP table. base, standard and the text are compared whatever the result, and the
// rest only after a true return.
struct BspCase {
  const char* label;
  BspSide side;
  int flag;  // the side's relaxing flag: allow downgrade (image, package) or force boot (handset)
  std::string text;
  bool result;
  bool valid;  // the record's valid starts out true, so "left as it was" shows as true
  int base = 0, standard = 0, type = 0, variant = 0;
  unsigned major = 0, minor = 0, build = 0;
  const char* log = "";
};

class BspVersion : public ::testing::TestWithParam<BspCase> {};

TEST_P(BspVersion, FillsTheSidesRecord) {
  const BspCase& c = GetParam();
  FakeHost host;
  (c.side == BspSide::Handset ? host.force_boot : host.allow_downgrade) = c.flag;
  CFirmwareVersions versions(host);
  // Image fills m_binBsp, PackageCheck fills m_pkgBsp and Handset fills m_tgtBsp.
  auto& r = c.side == BspSide::Image ? versions.m_binBsp
            : c.side == BspSide::PackageCheck ? versions.m_pkgBsp : versions.m_tgtBsp;
  r.valid = true;
  EXPECT_EQ(versions.parse_bsp_ver(c.text, c.side), c.result);
  EXPECT_EQ(r.valid, c.valid);
  // Fields are filled as far as the parse got. "T9..." keeps base 'T' but standard 0 with valid
  // untouched, "S0..." stores '0' and clears valid, and "X9..." stores neither and clears valid.
  EXPECT_EQ(r.base, c.base);
  EXPECT_EQ(r.standard, c.standard);
  // The record's text is expected to hold the input up to its first zero byte and at most 64
  // characters. strnlen is used because a full 64-character text need not be terminated.
  EXPECT_EQ(std::string(r.text, strnlen(r.text, sizeof(r.text))), c.text.substr(0, c.text.find('\0')).substr(0, 64));
  if (*c.log) {
    EXPECT_TRUE(host.Logged(c.log)) << c.log;
  }
  // type, variant and the version numbers are compared only after a true return, since a refused
  // row leaves them unspecified.
  if (!c.result) return;
  EXPECT_EQ(r.type, c.type);
  EXPECT_EQ(r.variant, c.variant);
  EXPECT_EQ(r.major, c.major);
  EXPECT_EQ(r.minor, c.minor);
  EXPECT_EQ(r.build, c.build);
}

// Traced on image_good: "S9AA0000000 V1.2.3" gives base 'S', standard '9', boot type 'A' (logged
// as VEL), variant 'A' and 1.2.3. Boot types n, 5, N and a log FB, FC, TLM and FA, while any other
// is logged as FAIL and cleared. Standard '8' passes only with the side's flag, and '7' not even
// then.
constexpr auto kBin = BspSide::Image;
constexpr auto kPkg = BspSide::PackageCheck;
constexpr auto kTgt = BspSide::Handset;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, BspVersion, ::testing::Values(
  BspCase{"image_good", kBin, 0, "S9AA0000000 V1.2.3", true, true, 'S', '9', 'A', 'A', 1, 2, 3, "@@ZBinary boot = VEL\n"},
  BspCase{"image_s8_refused", kBin, 0, "S8AA0000000 V1.2.3", false, true, 'S', '8'},
  BspCase{"image_s8_relaxed", kBin, 1, "S8AA0000000 V1.2.3", true, true, 'S', '8', 'A', 'A', 1, 2, 3},
  BspCase{"image_s7_relaxed", kBin, 1, "S7AA0000000 V1.2.3", false, true, 'S', '7'},
  BspCase{"image_s0", kBin, 0, "S0AA0000000 V1.2.3", false, false, 'S', '0'},
  BspCase{"image_t9", kBin, 0, "T9AA0000000 V1.2.3", false, true, 'T', 0},
  BspCase{"image_other_base", kBin, 0, "X9AA0000000 V1.2.3", false, false, 0, 0},
  BspCase{"package_good", kPkg, 0, "S9nB0000000 V12.0", true, true, 'S', '9', 'n', 'B', 12, 0, 0, "@@ZBinary boot = FB\n"},
  // An unknown boot type is logged and cleared, but the parse goes on to the end.
  BspCase{"boot_type_fail", kBin, 0, "S9!A0000000 V1.2.3", true, true, 'S', '9', 0, 'A', 1, 2, 3, "@@ZBinary boot = FAIL\n"},
  BspCase{"boot_type_fc", kBin, 0, "S95A0000000 V1", true, true, 'S', '9', '5', 'A', 1, 0, 0, "@@ZBinary boot = FC\n"},
  BspCase{"boot_type_tlm", kBin, 0, "S9NA0000000 V1", true, true, 'S', '9', 'N', 'A', 1, 0, 0, "@@ZBinary boot = TLM\n"},
  BspCase{"boot_type_fa", kBin, 0, "S9aA0000000 V1", true, true, 'S', '9', 'a', 'A', 1, 0, 0, "@@ZBinary boot = FA\n"},
  BspCase{"bad_variant", kBin, 0, "S9AC0000000 V1.2.3", false, false, 'S', '9'},
  BspCase{"capital_in_hardware", kBin, 0, "S9AA00C0000 V1.2.3", false, false, 'S', '9'},
  BspCase{"z_in_hardware", kBin, 0, "S9AA000Z000 V1.2.3", true, true, 'S', '9', 'A', 'A', 1, 2, 3},
  BspCase{"no_blank_v", kBin, 0, "S9AA0000000V1.2.3", false, false, 'S', '9'},
  BspCase{"third_dot", kBin, 0, "S9AA0000000 V1.2.3.4", false, true, 'S', '9'},
  BspCase{"image_cr_is_foreign", kBin, 0, "S9AA0000000 V1.2\r", true, true, 'S', '9', 'A', 'A', 1, 2, 0,
          "in parse_bsp_ver, fail parse S9AA0000000 V1.2\r\n"},
  BspCase{"handset_ends_at_cr", kTgt, 0, "S9AA0000000 V1.2.3\r\nOK", true, true, 'S', '9', 'A', 'A', 1, 2, 3, "@@Target boot = VEL\n"},
  BspCase{"handset_other_character", kTgt, 0, "S9AA0000000 V1.x2", true, true, 'S', '9', 'A', 'A', 1, 2, 0,
          "in parse_bsp_ver 2, fail parse S9AA0000000 V1.x2\n"},
  BspCase{"handset_s8_refused", kTgt, 0, "S8AA0000000 V1.2.3", false, true, 'S', '8'},
  BspCase{"handset_s8_forced", kTgt, 1, "S8AA0000000 V1.2.3", true, true, 'S', '8', 'A', 'A', 1, 2, 3}
), [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST(BspVersionRelaxing, EachSideReadsItsOwnFlag) {
  FakeHost host;
  host.force_boot = 1;  // relaxes the handset side only
  CFirmwareVersions versions(host);
  // allow_downgrade is still 0, so the image side refuses the '8' even though force_boot is set.
  EXPECT_FALSE(versions.parse_bsp_ver("S8AA0000000 V1", BspSide::Image));
  EXPECT_TRUE(versions.parse_bsp_ver("S8AA0000000 V1", BspSide::Handset));
  host.force_boot = 0;
  // The same CFirmwareVersions is reused, so each parse reads the host's flags as they are at the
  // time of that call, not as they were at construction.
  host.allow_downgrade = 1;
  EXPECT_TRUE(versions.parse_bsp_ver("S8AA0000000 V1", BspSide::PackageCheck));
  // With force_boot back at 0, the handset side refuses again, even though allow_downgrade is set.
  EXPECT_FALSE(versions.parse_bsp_ver("S8AA0000000 V1", BspSide::Handset));
}

TEST(BspVersionCandidateMark, MadeOnTheHandsetSideOnceTheFirstTwoCharactersPass) {
  struct Case {
    std::string text;
    int force_boot;
    int marks;
  };
  for (const Case& c : {Case{"S9AA0000000 V1.2.3", 0, 1}, Case{"S9??", 0, 1}, Case{"S8AA0000000 V1", 0, 0},
                        Case{"S8AA0000000 V1", 1, 1}, Case{"T9AA0000000 V1", 0, 0}, Case{"ERROR", 0, 0}}) {
    FakeHost host;
    host.force_boot = c.force_boot;
    CFirmwareVersions versions(host);
    versions.parse_bsp_ver(c.text, BspSide::Handset);
    EXPECT_EQ(host.candidate_marks, c.marks) << c.text;
  }
  // A fresh host, so that any count seen here comes from the image and package parses alone.
  FakeHost host;
  CFirmwareVersions versions(host);
  versions.parse_bsp_ver("S9AA0000000 V1.2.3", BspSide::Image);
  versions.parse_bsp_ver("S9AA0000000 V1.2.3", BspSide::PackageCheck);
  EXPECT_EQ(host.candidate_marks, 0);
}

TEST(BspVersionText, ReadsNoFurtherThanTheViewGiven) {
  // A text cut right after " V" reads as ending there: valid, no numbers.
  FakeHost host;
  CFirmwareVersions versions(host);
  const std::string line = "S9AA0000000 V";
  // The view covers exactly the text, so the parse has nothing after " V" to read digits from.
  EXPECT_TRUE(versions.parse_bsp_ver(std::string_view(line), BspSide::Handset));
  EXPECT_EQ(versions.m_tgtBsp.major, 0u);
}

}  // namespace
