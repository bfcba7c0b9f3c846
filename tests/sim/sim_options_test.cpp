// vzmini-sim's command line, parsed in-process: a value of each kind taken, refusals with
// their exact texts, which handsets an option applies to, and --handset K scoping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace vzsim {
namespace {

struct Parsed {
  ParseResult result;
  SimPlan plan;
  std::string error;
};

// Puts the program name and a fixed "--link d/tty" in front of every case's arguments, then builds
// a main-style argv whose last entry is null; argc counts only the real strings. The handset test
// derives "d/tty2" and the USB serial from this link.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), {"vzmini-sim", "--link", "d/tty"});
  std::vector<char*> argv;
  // The pointers point into the strings of args, which is not resized after the prepend, so they
  // stay valid until parse_options returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Value-initialised, so `error` starts empty and the plan starts in its default state before
  // parse_options fills them.
  Parsed p{};
  p.result = parse_options(static_cast<int>(args.size()), argv.data(), p.plan, p.error);
  return p;
}

// Each case runs with a single handset, and its check reads the one SimOptions the plan holds.
TEST(SimOptions, TakesEachKindOfValue) {
  struct Case {
    std::vector<std::string> args;
    // A captureless lambda converts to this plain function pointer, which lets the cases sit in a
    // plain aggregate array.
    void (*check)(const SimOptions&);
  } cases[] = {
      {{"--emergency"}, [](const SimOptions& o) { EXPECT_TRUE(o.emergency); }},
      {{"--bsp", "S8AB V2"}, [](const SimOptions& o) { EXPECT_EQ(o.bsp, "S8AB V2"); }},
      {{"--tet", "QVT_16_CHARS_ABC"}, [](const SimOptions& o) { EXPECT_EQ(o.tet, "QVT_16_CHARS_ABC"); }},
      {{"--bsp-date", "2017-01-05 08:09:10"},
       [](const SimOptions& o) {
         // Only the two ends of "2017-01-05 08:09:10", the year and the second, are checked.
         EXPECT_EQ(o.bsp_date.year, 2017u);
         EXPECT_EQ(o.bsp_date.second, 10u);
       }},
      {{"--speeds", "460800"}, [](const SimOptions& o) { EXPECT_EQ(o.speeds, AnswerSpeeds::Only460800); }},
      {{"--time-scale", "0.01"}, [](const SimOptions& o) { EXPECT_DOUBLE_EQ(o.time_scale, 0.01); }},
      {{"--reset-delay", "600000"}, [](const SimOptions& o) { EXPECT_EQ(o.reset_delay_ms, 600000u); }},
      {{"--line-rate", "0"}, [](const SimOptions& o) { EXPECT_EQ(o.line_rate, 0u); }},
      {{"--drop-reply", "65535"}, [](const SimOptions& o) { EXPECT_EQ(o.drop_reply, 65535u); }},
      {{"--seg-error", "3:5"},
       [](const SimOptions& o) {
         // The number before the colon in "3:5" lands in seg_error_at and the one after it in
         // seg_error_names.
         EXPECT_EQ(o.seg_error_at, 3u);
         EXPECT_EQ(o.seg_error_names, 5u);
       }},
      {{"--reset-on-switch"}, [](const SimOptions& o) { EXPECT_EQ(o.reset_on_switch, 1u); }},
      {{"--reset-on-switch=3"}, [](const SimOptions& o) { EXPECT_EQ(o.reset_on_switch, 3u); }},
      {{"--stay", "--swap-after", "0"}, [](const SimOptions& o) { EXPECT_EQ(o.swap_after_ms, 0u); }},
      {{"--modem", "--modem-boot", "DW_VER3.10", "--loader-only", "--modem-pull-cable", "2"},
       [](const SimOptions& o) {
         // --modem comes first; the refusal cases show that --loader-only without --modem is an
         // error.
         EXPECT_EQ(o.modem.boot, "DW_VER3.10");
         EXPECT_TRUE(o.modem.loader_only);
         EXPECT_EQ(o.modem.pull_cable, 2u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Parsed p = parse(c.args);
    // ASSERT ends the whole test at the first case that fails, printing the parser's error text.
    ASSERT_EQ(p.result, ParseResult::Run) << p.error;
    // Without --count the plan still holds exactly one handset.
    ASSERT_EQ(p.plan.handsets.size(), 1u);
    c.check(p.plan.handsets.front());
  }
}

// The error texts are compared for exact equality, so any change in wording or punctuation fails
// here.
TEST(SimOptions, RefusesWithATextNamingTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--reset-delay", "600001"}, "--reset-delay: expects milliseconds (0..600000)"},
      {{"--drop-reply", "-1"}, "--drop-reply: expects a segment number (0..65535)"},
      {{"--modem", "--modem-nv", "NV_01.00000"}, "--modem-nv: must be exactly 10 bytes (got 11)"},
      {{"--reset-on-switch=0"}, "--reset-on-switch: expects a count of resets of 1..1000, as --reset-on-switch=N"},
      {{"--modem", "--pull-cable", "1"}, "--pull-cable does not apply to the modem-mode handset (--modem)"},
      {{"--loader-only"}, "--loader-only needs --modem"},
      {{"--count", "2", "--handset", "2", "--report", "r.json"},
       "--report applies to all handsets: give it before the first --handset"},
      {{"--count", "2", "--handset", "2", "--nv", "1.0"}, "--nv (handset 2): the NV text must be exactly 4 characters"},
      {{"--count", "2", "--handset", "1", "--modem", "--emergency"},
       "handset 1: --emergency does not apply to the modem-mode handset (--modem)"},
      {{"--bogus"}, "unknown option or missing value: --bogus"},
      {{"--drop", "3"}, "unknown option or missing value: --drop"},  // fits two options
      {{"--nv"}, "unknown option or missing value: --nv"},
      {{"extra"}, "unexpected argument: extra"},
  };
  // EXPECT rather than ASSERT, so every case is reported even after one fails.
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.result, ParseResult::Error) << testing::PrintToString(c.args);
    EXPECT_EQ(p.error, c.error);
  }
}

TEST(SimOptions, HandsetScopesTheOptionsAfterItToOneNumberedHandset) {
  // --report and the first --nv come before --handset, so they set both handsets; "--nv 2.00"
  // after "--handset 2" overrides the value for handset 2 only.
  const Parsed p = parse({"--count", "2", "--report", "r.json", "--nv", "1.50", "--handset", "2", "--nv", "2.00"});
  ASSERT_EQ(p.result, ParseResult::Run) << p.error;
  ASSERT_EQ(p.plan.handsets.size(), 2u);
  EXPECT_EQ(p.plan.count, 2u);
  EXPECT_EQ(p.plan.handsets[0].nv, "1.50");
  EXPECT_EQ(p.plan.handsets[1].nv, "2.00");
  // Handset 2's paths gain its number: "d/tty" becomes "d/tty2" and "r.json" becomes "r2.json".
  EXPECT_EQ(p.plan.handsets[1].link_path, "d/tty2");
  EXPECT_EQ(p.plan.handsets[1].report_path, "r2.json");
  // The serial is built from the absolute path of the shared link, with the handset number
  // appended as two digits: handset 2 adds "02".
  EXPECT_EQ(p.plan.handsets[1].usb_serial, default_usb_serial(absolute_path("d/tty")) + "02");
  EXPECT_EQ(parse({"--help"}).result, ParseResult::Help);
}

}  // namespace
}  // namespace vzsim
