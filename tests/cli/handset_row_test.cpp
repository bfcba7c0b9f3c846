// A station's row follows its upgrade's events; the transfer's pace gives throughput and time
// left that are steady, never negative, and unknown until they can be known.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "handset_row.h"

namespace {

using namespace std::chrono_literals;
using cli::HandsetRow;
using cli::RowResult;
using cli::TransferPace;
using TimePoint = std::chrono::steady_clock::time_point;

// Each step reports an acknowledged position out of `range` at a time. Steady: 3 segments in 1.5 s
// is 0.5 s each, and 7 left gives 3.5 s. A stall: 4.9 s lies between the steady 3.5 s and the 21 s
// that 7 segments at the stalled 3 s would take. Retransmission: the 1.0 s expected is two
// segments at 0.5 s, so the repeat at 900 ms adds neither progress nor delay.
TEST(TransferPaceTest, TimeLeft) {
  struct Step {
    int position;
    std::chrono::milliseconds at;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int range;
    bool known;
    double secondsLeft;  // when known, within 10 %
  };
  const std::vector<Case> cases = {
      {"nothing yet", {}, 10, false, 0},
      {"one step is no rate", {{0, 0ms}}, 10, false, 0},
      {"steady rate", {{0, 0ms}, {1, 500ms}, {2, 1000ms}, {3, 1500ms}}, 10, true, 3.5},
      // A stall of one segment lowers the rate, smoothed: the time left grows, but not as if
      // the whole transfer went at the stalled pace.
      {"a stall", {{0, 0ms}, {1, 500ms}, {2, 1000ms}, {3, 4000ms}}, 10, true, 4.9},
      {"the last segment", {{0, 0ms}, {1, 500ms}, {2, 1000ms}}, 2, true, 0},
      // A retransmission acknowledges nothing new: the position stays and so does the estimate.
      {"a retransmission", {{0, 0ms}, {1, 500ms}, {1, 900ms}, {2, 1000ms}}, 4, true, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferPace pace;
    // A default time point is enough as the origin, since only differences between steps are used.
    const TimePoint start{};
    for (const Step& s : c.steps) pace.Step(s.position, c.range, start + s.at);
    ASSERT_EQ(pace.SecondsLeft().has_value(), c.known);
    if (!c.known) continue;
    EXPECT_GE(*pace.SecondsLeft(), 0.0);
    // The 10 % margin plus 0.01 gives the zero case of "the last segment" a fixed tolerance.
    EXPECT_NEAR(*pace.SecondsLeft(), c.secondsLeft, c.secondsLeft * 0.1 + 0.01);
    EXPECT_GT(*pace.BytesPerSecond(), 0.0);
  }
}

// The exit status has the last word: a "completed" result with status 1 becomes Failed, and a
// refusal whose verdict is same_version is UpToDate rather than Refused. Without a result event,
// lines that are not JSON are skipped, and status 139 gives Crashed with a text naming that
// status.
TEST(HandsetRowTest, FollowsTheEventsToItsResult) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    int exitStatus;
    RowResult result;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"completed",
       {R"({"event":"status","text":"Upgrade is in progress"})",
        R"({"event":"progress","position":1,"range":2,"percent":50})",
        R"({"event":"result","outcome":"completed","text":"Upgrade has been completed!","attempts":[{"outcome":"completed"}]})"},
       0, RowResult::Completed, "Upgrade has been completed!"},
      {"same version answered no",
       {R"({"event":"result","outcome":"refused","text":null,"attempts":[{"outcome":"refused","decision":{"verdict":"same_version"}}]})"},
       1, RowResult::UpToDate, ""},
      {"refused by a rule",
       {R"({"event":"box","text":"older","number":57354,"failure":true})",
        R"({"event":"result","outcome":"refused","text":"older","attempts":[{"outcome":"refused","decision":{"verdict":"older_mmi"}}]})"},
       1, RowResult::Refused, "older"},
      {"a completion its exit status denies", {R"({"event":"result","outcome":"completed","attempts":[]})"}, 1,
       RowResult::Failed, ""},
      {"no result: a crash", {R"({"event":"status","text":"Ready to Start"})", "not json", "{\"event\":"}, 139,
       RowResult::Crashed, "the upgrader on this port ended without a result (exit status 139)"},
      {"no result: interrupted", {}, cli::kExitInterrupted, RowResult::Interrupted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandsetRow row;
    const TimePoint now{};
    for (const std::string& e : c.events) row.Apply(e, now);
    // The result is decided only here, after every event has been applied.
    row.Ended(c.exitStatus, now + 1s);
    EXPECT_EQ(row.result, c.result) << cli::ResultWord(row.result);
    // The text of an interrupted row is left unchecked.
    if (c.result != RowResult::Interrupted) {
      EXPECT_EQ(row.text, c.text);
    }
  }
}

// Progress before the "Upgrade is in progress" status belongs to another phase and gives no rate.
// Once transferring, one step in 1 s at 65536 bytes/s means each step counts 65536 bytes, and the
// 3 steps left of range 4 give 3 s.
TEST(HandsetRowTest, ThroughputOnlyDuringTheTransfer) {
  HandsetRow row;
  const TimePoint start{};
  row.Apply(R"({"event":"status","text":"Initialization is in progress"})", start);
  row.Apply(R"({"event":"progress","position":3,"range":6,"percent":50})", start + 100ms);
  row.Apply(R"({"event":"progress","position":6,"range":6,"percent":100})", start + 200ms);
  EXPECT_FALSE(row.transferring);
  EXPECT_FALSE(row.pace.BytesPerSecond());
  row.Apply(R"({"event":"status","text":"Upgrade is in progress"})", start + 300ms);
  row.Apply(R"({"event":"progress","position":0,"range":4,"percent":0})", start + 300ms);
  row.Apply(R"({"event":"progress","position":1,"range":4,"percent":25})", start + 1300ms);
  EXPECT_TRUE(row.transferring);
  ASSERT_TRUE(row.pace.BytesPerSecond());
  EXPECT_NEAR(*row.pace.BytesPerSecond(), 65536, 1);
  EXPECT_NEAR(*row.pace.SecondsLeft(), 3, 0.01);
  EXPECT_EQ(row.percent, 25);
}

}  // namespace
