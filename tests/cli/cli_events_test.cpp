// vzmini-cli --events as another program reads it: a stream that names its version first,
// every line an event of the stream, the engine's own transfer figures, the check after the
// upgrade from its start to its finding, and the result last.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "cli_run.h"
#include "sim_handset.h"
#include "station/run_events.h"

namespace test {
namespace {

using namespace station;

// The same scale goes to the simulated handset and to the CLI's --time-scale.
constexpr double kTimeScale = 0.05;

class CliEventsTest : public CliScratchTest {};

TEST_F(CliEventsTest, AnUpgradeWithItsCheckAsEvents) {
  const std::string firmware = (dir_ / "VZM_v2.15_test.stf").string();
  WriteTestFirmware(firmware);
  SimHandset handset(dir_, "followed", registry_, kTimeScale, {"--stay"});
  ASSERT_TRUE(handset.Ready());
  // The CLI runs in the scratch folder with --verify and --events against the simulated handset's
  // registry.
  const RunResult r = RunCli(
      {"--registry", registry_.string(), "--time-scale", std::to_string(kTimeScale), "--verify", "--events", firmware},
      dir_);
  handset.Stop();
  ASSERT_EQ(r.exitCode, 0) << r.err;

  std::vector<RunEvent> events;
  std::istringstream out(r.out);
  // Every line of standard output must parse as an event; any other line fails the test.
  for (std::string line; std::getline(out, line);) {
    const auto event = ReadEvent(line);
    ASSERT_TRUE(event.has_value()) << "not an event: " << line;
    events.push_back(*event);
  }
  ASSERT_GE(events.size(), 3u);
  // The stream must open with its version and close with the result.
  ASSERT_TRUE(std::holds_alternative<StreamBegan>(events.front()));
  EXPECT_EQ(std::get<StreamBegan>(events.front()).version, kRunEventsVersion);
  ASSERT_TRUE(std::holds_alternative<RunEnded>(events.back()));
  const RunEnded& result = std::get<RunEnded>(events.back());
  EXPECT_EQ(result.outcome, RunOutcome::Completed);
  EXPECT_EQ(result.verdict, Verdict::Upgrade);

  std::vector<msg::TransferProgress> figures;
  bool searched = false, checkBegan = false, checkPassed = false;
  for (const RunEvent& event : events) {
    // The search phase must appear at least once among the progress events.
    if (const auto* moved = std::get_if<ProgressMoved>(&event)) searched |= moved->phase == ProgressPhase::Search;
    if (const auto* transfer = std::get_if<TransferMoved>(&event)) {
      // Transfer figures must stop once the check has begun.
      EXPECT_FALSE(checkBegan) << "no figures once the check waits";
      figures.push_back(transfer->figures);
    }
    if (std::holds_alternative<CheckBegan>(event)) checkBegan = true;
    if (const auto* check = std::get_if<CheckEnded>(&event)) {
      EXPECT_TRUE(checkBegan) << "the check's finding comes after its start";
      checkPassed = check->passed;
    }
  }
  EXPECT_TRUE(searched);
  EXPECT_TRUE(checkBegan);
  EXPECT_TRUE(checkPassed);
  ASSERT_FALSE(figures.empty());
  // The sent bytes never go down, the last figure covers the whole image, and it matches the byte
  // count in the result.
  for (std::size_t i = 1; i < figures.size(); ++i) EXPECT_GE(figures[i].sentBytes, figures[i - 1].sentBytes);
  EXPECT_EQ(figures.back().sentBytes, figures.back().totalBytes) << "the whole image acknowledged";
  EXPECT_EQ(result.imageBytesSent, figures.back().sentBytes) << "the figures and the result agree";
}

}  // namespace
}  // namespace test
