// The --events stream: what the run writes, the station reads back as the same event; lines
// that are not events of the stream are passed over; a run's result is read into the fields
// the station works with, from the object the run itself writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/exit_codes.h"
#include "station/run_events.h"
#include "station/run_result.h"

namespace {

using namespace station;

// Every event kind is written by EventLine, read by ReadEvent and must compare equal. The text
// with quotes and a line break shows that escaping keeps one event on one line.
TEST(RunEventsTest, EveryKindReadsBackAsWritten) {
  // The early figures carry kUnknown in their last two fields, and these must read back unchanged.
  msg::TransferProgress early{65536, 4 * 65536, msg::TransferProgress::kUnknown, msg::TransferProgress::kUnknown};
  msg::TransferProgress later{3 * 65536, 4 * 65536, 52000, 7};
  const std::vector<RunEvent> events = {
      StreamBegan{kRunEventsVersion, "1.0"},
      StatusShown{"Upgrade is in progress"},
      StatusShown{"a text with \"quotes\", a line\nbreak and \xc3\xa9"},
      ProgressMoved{ProgressPhase::Search, 3, 6},
      ProgressMoved{ProgressPhase::Upgrade, 0, 0},
      TransferMoved{early},
      TransferMoved{later},
      BoxShown{57354, "older", true, ""},
      BoxShown{57360, "Upgrade again?", false, "no"},
      HandsetFound{},
      CheckBegan{},
      CheckEnded{"The handset runs the new firmware", true},
  };
  for (const RunEvent& event : events) {
    const std::string line = EventLine(event);
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one event, one line";
    const auto read = ReadEvent(line);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(*read == event);
  }
}

// Each of these gives no event instead of an error: an empty line, malformed JSON, an array, a
// missing or non-string kind, a kind this reader does not know, and a negative byte count.
TEST(RunEventsTest, LinesThatAreNotEventsArePassedOver) {
  for (const char* line : {"", "not json", "{\"event\":", "[1,2]", "{\"text\":\"no kind\"}", "{\"event\":7}",
                           "{\"event\":\"a_later_kind\",\"x\":1}",
                           "{\"event\":\"transfer\",\"sent_bytes\":-1,\"total_bytes\":10}"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(ReadEvent(line).has_value());
  }
}

// Out-of-range figures are clamped, not refused. A position of 99 in a range of 4 reads as 4,
// which is 100 percent, and a negative position and range give 0 percent even with no phase given.
TEST(RunEventsTest, HostileFiguresAreKeptInRange) {
  const auto progress = ReadEvent(R"({"event":"progress","phase":"upgrade","position":99,"range":4})");
  ASSERT_TRUE(progress.has_value());
  const auto& moved = std::get<ProgressMoved>(*progress);
  EXPECT_EQ(moved.position, 4);
  EXPECT_EQ(moved.Percent(), 100);
  const auto negative = ReadEvent(R"({"event":"progress","position":-5,"range":-2})");
  ASSERT_TRUE(negative.has_value());
  EXPECT_EQ(std::get<ProgressMoved>(*negative).Percent(), 0);
}

// The result the run writes (RunSummaryJson) read back: a rename on either side shows here.
TEST(RunEventsTest, ResultCarriesWhatTheRunKnew) {
  // One completed attempt with a newer MMI that was allowed. Its report is where the RunEnded
  // fields below are drawn from.
  AttemptReport report;
  report.port = "ttyUSB0";
  report.handsetAnswered = true;
  report.handset = {"HW1", "VZM_v2.14", "STACK_1.4.1", "0301"};
  report.emergency = true;
  report.image = {"HW1", "VZM_v2.15", "STACK_1.4.2", "0302"};
  UpgradeDecision decision;
  decision.allowed = true;
  decision.mmi = MmiComparison::Newer;
  report.decision = decision;
  report.transferBegan = true;
  report.transfer.imageBytesAcknowledged = 262144;
  report.transfer.lineBytesSent = 200000;
  report.transfer.retransmissions = 2;
  // The attempts list starts empty, so the attempt pushed next is the only one. LastAttempt gives
  // back its object, which is why its port is found as written.
  RunSummary summary{"upgrade", "image.stf", kExitCompleted, "", {}};
  summary.attempts.push_back({msg::AttemptEnd{msg::AttemptOutcome::Completed}, false, report, std::nullopt});

  // The result goes through JSON twice: the run's summary is read into a RunEnded, which is then
  // written and read again as an event. Both directions must keep every field.
  const auto read = ReadEvent(EventLine(ReadRunResult(RunSummaryJson(summary))));
  ASSERT_TRUE(read.has_value());
  const auto& result = std::get<RunEnded>(*read);
  EXPECT_EQ(result.outcome, RunOutcome::Completed);
  EXPECT_EQ(result.exitStatus, kExitCompleted);
  EXPECT_EQ(result.verdict, Verdict::Upgrade);
  ASSERT_TRUE(result.handset && result.image);
  EXPECT_EQ(*result.handset, (VersionSet{"HW1", "VZM_v2.14", "STACK_1.4.1", "0301"}));
  EXPECT_TRUE(result.handsetEmergency);
  EXPECT_EQ(result.image->mmi, "VZM_v2.15");
  // imageBytesSent is the acknowledged image bytes (262144), not the line bytes (200000) or a
  // count of retransmissions.
  EXPECT_EQ(result.imageBytesSent, 262144u);
  EXPECT_EQ(result.lineBytesSent, 200000u);
  EXPECT_EQ(result.retransmissions, 2u);
  EXPECT_EQ(result.LastAttempt().value("port", ""), "ttyUSB0");
}

// Each case maps an attempt's end and decision to the station's outcome and verdict. Where no
// verdict is expected, the report gets no decision, as for the stop.
TEST(RunEventsTest, OutcomesAndVerdictsOfTheRun) {
  struct Case {
    const char* name;
    msg::AttemptOutcome end;
    res::TextId refusal;
    MmiComparison mmi;
    int exitStatus;
    RunOutcome outcome;
    std::optional<Verdict> verdict;
  };
  const std::vector<Case> cases = {
      {"same version not repeated", msg::AttemptOutcome::Refused, res::TextId::None, MmiComparison::Same,
       kExitFailed, RunOutcome::Refused, Verdict::SameVersion},
      {"older image", msg::AttemptOutcome::Refused, res::TextId::LowerVersion, MmiComparison::Older, kExitFailed,
       RunOutcome::Refused, Verdict::OlderMmi},
      {"interrupted", msg::AttemptOutcome::Stopped, res::TextId::None, MmiComparison::Newer, kExitInterrupted,
       RunOutcome::Interrupted, std::nullopt},
      {"--info", msg::AttemptOutcome::Decided, res::TextId::None, MmiComparison::Newer, kExitCompleted,
       RunOutcome::UpgradeAllowed, Verdict::Upgrade},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttemptReport report;
    if (c.verdict) {
      UpgradeDecision decision;
      // Only the Upgrade verdict marks the decision as allowed. In these cases the refusal and the
      // MMI comparison tell SameVersion (no refusal, same MMI) apart from OlderMmi (LowerVersion,
      // older MMI).
      decision.allowed = c.verdict == Verdict::Upgrade;
      decision.mmi = c.mmi;
      decision.refusal = c.refusal;
      report.decision = decision;
    }
    RunSummary summary{"upgrade", "image.stf", c.exitStatus, "", {}};
    summary.attempts.push_back({msg::AttemptEnd{c.end}, false, report, std::nullopt});
    const RunEnded result = ReadRunResult(RunSummaryJson(summary));
    // The outcomes are compared as words, so a mismatch prints their names.
    EXPECT_EQ(OutcomeWord(result.outcome), std::string(OutcomeWord(c.outcome)));
    EXPECT_EQ(result.verdict, c.verdict);
  }
}

}  // namespace
