// A station's row follows its upgrade's events to its result; its columns show the engine's
// own transfer figures, the failure's text once the upgrade has failed, and the check after
// the upgrade while it waits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "station/exit_codes.h"
#include "station/handset_row.h"

namespace {

using namespace std::chrono_literals;
using namespace station;
using TimePoint = std::chrono::steady_clock::time_point;

// Sets only the outcome, verdict and text of a RunEnded and leaves every other field at its
// default, so each case states just what it checks.
RunEnded Result(RunOutcome outcome, std::optional<Verdict> verdict = std::nullopt, std::string text = "") {
  RunEnded result;
  result.outcome = outcome;
  result.verdict = verdict;
  result.text = std::move(text);
  return result;
}

// Each case applies its events at one instant and ends the row one second later with its exit
// status. The result comes from both the last RunEnded and that status: Completed with kExitFailed
// gives Failed, and no RunEnded with status 139 gives Crashed, with the status written into the
// text.
TEST(HandsetRowTest, FollowsTheEventsToItsResult) {
  struct Case {
    const char* name;
    std::vector<RunEvent> events;
    int exitStatus;
    RowResult result;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"completed",
       {StatusShown{"Upgrade is in progress"}, ProgressMoved{ProgressPhase::Upgrade, 1, 2},
        Result(RunOutcome::Completed, Verdict::Upgrade, "Upgrade has been completed!")},
       kExitCompleted, RowResult::Completed, "Upgrade has been completed!"},
      {"same version answered no", {Result(RunOutcome::Refused, Verdict::SameVersion)}, kExitFailed,
       RowResult::UpToDate, ""},
      {"refused by a rule",
       {BoxShown{57354, "older", true, ""}, Result(RunOutcome::Refused, Verdict::OlderMmi, "older")}, kExitFailed,
       RowResult::Refused, "older"},
      {"the check after it failed", {Result(RunOutcome::VerifyFailed, Verdict::Upgrade, "still the old MMI")},
       kExitFailed, RowResult::Failed, "still the old MMI"},
      {"a completion its exit status denies", {Result(RunOutcome::Completed)}, kExitFailed, RowResult::Failed, ""},
      {"no result: a crash", {StatusShown{"Ready to Start"}}, 139, RowResult::Crashed,
       "the upgrader on this port ended without a result (exit status 139)"},
      {"no result: interrupted", {}, kExitInterrupted, RowResult::Interrupted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandsetRow row;
    const TimePoint now{};
    for (const RunEvent& e : c.events) row.Apply(e, now);
    row.Ended(c.exitStatus, now + 1s);
    EXPECT_EQ(row.result, c.result) << ResultWord(row.result);
    // The text of the interrupted case is left unchecked here; the stop test below checks the text
    // for a stop during a transfer.
    if (c.result != RowResult::Interrupted) {
      EXPECT_EQ(row.text, c.text);
    }
  }
}

// Transfer figures exist only after a TransferMoved. A ProgressMoved of phase Search clears them,
// and so does a failed RunEnded.
TEST(HandsetRowTest, TheEnginesFiguresOnlyWhileTheyHold) {
  HandsetRow row;
  const TimePoint start{};
  row.Apply(ProgressMoved{ProgressPhase::Search, 3, 6}, start);
  EXPECT_FALSE(row.transfer);
  // These are the same figures the stop test reads back as "131072 of 262144 bytes acknowledged",
  // so the first field is the acknowledged bytes and the second is the total.
  const msg::TransferProgress figures{131072, 262144, 65536, 2};
  row.Apply(TransferMoved{figures}, start + 1s);
  ASSERT_TRUE(row.transfer);
  EXPECT_EQ(*row.transfer, figures);
  // A new search (the device check before the next phone) has no figures yet.
  row.Apply(ProgressMoved{ProgressPhase::Search, 0, 6}, start + 2s);
  EXPECT_FALSE(row.transfer);
  row.Apply(TransferMoved{figures}, start + 3s);
  row.Apply(Result(RunOutcome::Failed, std::nullopt, "the cable was pulled"), start + 4s);
  EXPECT_FALSE(row.transfer) << "a transfer that did not complete has no time left";
}

// When an interrupted result arrives while transfer figures are held, the row's text names the
// acknowledged and total bytes from those figures.
TEST(HandsetRowTest, AStopDuringTheTransferSaysHowFarItGot) {
  HandsetRow row;
  const TimePoint start{};
  row.Apply(TransferMoved{msg::TransferProgress{131072, 262144, 65536, 2}}, start);
  row.Apply(Result(RunOutcome::Interrupted), start + 1s);
  row.Ended(kExitInterrupted, start + 1s);
  EXPECT_EQ(row.result, RowResult::Interrupted);
  EXPECT_EQ(row.text, "stopped during the transfer: 131072 of 262144 bytes acknowledged");
}

// While the check runs, the column adds the seconds waited since CheckBegan; after CheckEnded it
// shows the check's text. A BoxShown during the run leaves the column alone until the failed
// result and Ended.
TEST(HandsetRowTest, TheStatusColumnSaysWhatHappens) {
  HandsetRow row;
  const TimePoint start{};
  row.Apply(StatusShown{"Upgrade is in progress"}, start);
  EXPECT_EQ(row.StatusColumn(start), "Upgrade is in progress");
  row.Apply(StatusShown{"Upgrade has been completed"}, start + 1s);
  row.Apply(CheckBegan{}, start + 1s);
  EXPECT_EQ(row.status, kCheckingStatus);
  // CheckBegan was applied at start + 1 s and the column is asked at start + 13 s, which gives the
  // 12 s shown.
  EXPECT_EQ(row.StatusColumn(start + 13s), std::string(kCheckingStatus) + ": waited 12 s");
  row.Apply(CheckEnded{"The handset came back with the old firmware", false}, start + 20s);
  EXPECT_EQ(row.StatusColumn(start + 30s), "The handset came back with the old firmware");
  row.Apply(Result(RunOutcome::VerifyFailed, Verdict::Upgrade, "The handset came back with the old firmware"),
            start + 20s);
  row.Ended(kExitFailed, start + 20s);
  EXPECT_EQ(row.StatusColumn(start + 30s), "The handset came back with the old firmware");

  HandsetRow failed;
  failed.Apply(StatusShown{"Upgrade is in progress"}, start);
  failed.Apply(BoxShown{0, "The handset stopped answering", true, ""}, start + 1s);
  EXPECT_EQ(failed.StatusColumn(start + 1s), "Upgrade is in progress") << "still running";
  failed.Apply(Result(RunOutcome::Failed, std::nullopt, "The handset stopped answering"), start + 1s);
  failed.Ended(kExitFailed, start + 1s);
  EXPECT_EQ(failed.StatusColumn(start + 2s), "The handset stopped answering");
}

}  // namespace
