// The command line: what is accepted, and what is a usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

cli::ParsedOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vzmini-cli");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return cli::ParseOptions(static_cast<int>(args.size()), argv.data());
}

TEST(OptionsTest, TakesEveryOption) {
  const auto parsed = Parse({"--port", "/dev/ttyUSB1", "--registry", "dev.reg", "--yes", "--allow-downgrade",
                             "--force-boot", "--dev", "--dump", "--log", "-", "--time-scale", "0.25", "--next", "2",
                             "fw.stf"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const cli::Options& o = parsed.options;
  EXPECT_EQ(o.port, "/dev/ttyUSB1");
  EXPECT_EQ(o.registryFile, "dev.reg");
  EXPECT_EQ(o.sameVersion, cli::SameVersionAnswer::Yes);
  EXPECT_TRUE(o.allowDowngrade && o.forceBoot && o.dev && o.dump);
  EXPECT_EQ(o.logFile, "-");
  EXPECT_DOUBLE_EQ(o.timeScale, 0.25);
  EXPECT_EQ(o.next, 2);
  EXPECT_EQ(o.firmware, "fw.stf");
}

TEST(OptionsTest, DefaultsAskOnATerminalAndRunAtNormalSpeed) {
  const auto parsed = Parse({"--no", "fw.stf"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.options.sameVersion, cli::SameVersionAnswer::No);
  const auto plain = Parse({"fw.stf"});
  EXPECT_EQ(plain.options.sameVersion, cli::SameVersionAnswer::AskOnTerminal);
  EXPECT_DOUBLE_EQ(plain.options.timeScale, 1.0);
  EXPECT_EQ(plain.options.next, 0);
}

TEST(OptionsTest, HelpAndVersionNeedNoFile) {
  EXPECT_TRUE(Parse({"--help"}).options.help);
  EXPECT_TRUE(Parse({"-h"}).options.help);
  EXPECT_TRUE(Parse({"--version"}).options.version);
}

TEST(OptionsTest, ListNeedsNoFileAndJsonGoesWithEveryCommand) {
  const auto list = Parse({"--list", "--json", "--registry", "dev.reg"});
  ASSERT_TRUE(list.ok) << list.error;
  EXPECT_TRUE(list.options.list && list.options.json);
  const auto info = Parse({"--info", "--json", "--port", "ttyUSB0", "fw.stf"});
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_TRUE(info.options.info && info.options.json);
  EXPECT_EQ(info.options.firmware, "fw.stf");
}

TEST(OptionsTest, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},                                   // no firmware
      {"a.stf", "b.stf"},                   // two files
      {"--bogus", "fw.stf"},                // unknown option
      {"fw.stf", "--port"},                 // missing value
      {"--port", "", "fw.stf"},             // empty port
      {"--yes", "--no", "fw.stf"},          // both answers
      {"--dump", "fw.stf"},                 // --dump without --dev
      {"--time-scale", "0", "fw.stf"},      // scale must be > 0
      {"--time-scale", "fast", "fw.stf"},   //
      {"--next", "-1", "fw.stf"},           // negative count
      {"--next", "2x", "fw.stf"},           //
      {"--list", "fw.stf"},                 // --list reads no firmware
      {"--list", "--info", "fw.stf"},       // one or the other
      {"--info", "--next", "1", "fw.stf"},  // --info reads one handset
      {"--info"},                           // --info compares with a firmware file
      {"--all", "--watch", "fw.stf"},       // one station at a time
      {"--record", "r.jsonl", "fw.stf"},    // a record is the station's
      {"--all"},                            // the station needs the firmware too
      {"--image-info"},                     // --image-info reads a file
      {"--image-info", "--info", "fw.stf"}, // and nothing of a handset
      {"--image-info", "--port", "ttyUSB0", "fw.stf"},
      {"--image-info", "--all", "fw.stf"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    const auto parsed = Parse(args);
    EXPECT_FALSE(parsed.ok) << joined;
    EXPECT_FALSE(parsed.error.empty()) << joined;
  }
}

// An option that changes what is written must be spelled out: getopt_long would take any
// unambiguous prefix.
TEST(OptionsTest, LongOptionsMustBeSpelledOut) {
  struct Case {
    std::vector<std::string> args;
    const char* meant;  // the option the error names; nullptr: accepted
  };
  const std::vector<Case> cases = {
      {{"--forc", "fw.stf"}, "--force-boot"},
      {{"--allow", "fw.stf"}, "--allow-downgrade"},
      {{"--time=0.5", "fw.stf"}, "--time-scale"},
      {{"--po", "ttyUSB0", "fw.stf"}, "--port"},
      {{"--force-boot", "--time-scale=0.5", "fw.stf"}, nullptr},
      {{"--all", "fw.stf"}, nullptr},  // --all is an option of its own, not --allow-downgrade
      {{"-h"}, nullptr},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse(c.args);
    SCOPED_TRACE(c.args.front());
    if (c.meant == nullptr) {
      EXPECT_TRUE(parsed.ok) << parsed.error;
      continue;
    }
    EXPECT_FALSE(parsed.ok);
    EXPECT_NE(parsed.error.find(c.meant), std::string::npos) << parsed.error;
  }
  EXPECT_TRUE(Parse({"--all", "fw.stf"}).options.all);
  EXPECT_FALSE(Parse({"--all", "fw.stf"}).options.allowDowngrade);
}

TEST(OptionsTest, StationTakesTheAnswersButNoSingleRunOption) {
  const auto watch = Parse({"--watch", "--no", "--force-boot", "--record", "r.jsonl", "--json", "fw.stf"});
  ASSERT_TRUE(watch.ok) << watch.error;
  EXPECT_TRUE(watch.options.watch && watch.options.forceBoot && watch.options.json);
  EXPECT_EQ(watch.options.recordFile, "r.jsonl");
  for (const std::string single : {"--port", "--next", "--log", "--info", "--dev", "--events"}) {
    std::vector<std::string> args{"--all", single};
    if (single == "--port" || single == "--log") args.push_back("x");
    if (single == "--next") args.push_back("1");
    args.push_back("fw.stf");
    const auto parsed = Parse(args);
    EXPECT_FALSE(parsed.ok) << single;
    EXPECT_NE(parsed.error.find(single), std::string::npos) << parsed.error;
  }
}

}  // namespace
