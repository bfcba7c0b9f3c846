/*
 * Follows one handset's vzmini-cli run from its event lines. HandsetRow::Apply parses each line
 * and updates the row's status, percentage and failure text and, while the transfer status is
 * shown, the TransferPace that estimates throughput and time left. The "result" event sets the
 * row's result from the run's outcome and last attempt; Ended then records the exit status, which
 * can overrule a claimed completion or, when no result event came, supply the result. ResultWord
 * names each result for output.
 */
#include "handset_row.h"

#include <algorithm>

#include "exit_codes.h"
#include "res/text_table.h"

namespace cli {
namespace {

// One progress step is one 64 KiB segment, so a rate in segments times this is a rate in bytes.
constexpr double kSegmentBytes = 64 * 1024;
// Weight of the newest step in the smoothed rate.
constexpr double kPaceWeight = 0.25;

// The transfer's status text as the run's events give it.
const std::string& TransferStatus() {
  // Built once on first use; each status event's text is compared with it to tell whether the
  // transfer is the current step.
  static const std::string text = res::WithoutPadding(res::LoadText(res::TextId::IDS_UPGRADE_IN_PROGRESS));
  return text;
}

// The result a finished run's object says.
RowResult ResultOf(const nlohmann::ordered_json& run, const nlohmann::ordered_json& attempt) {
  const std::string outcome = run.value("outcome", "");
  if (outcome == "completed") return RowResult::Completed;
  if (outcome == "interrupted" || outcome == "stopped") return RowResult::Interrupted;
  // A run whose decision verdict is "same_version" counts as up to date rather than refused; the
  // completed and interrupted outcomes are checked first and win over it.
  if (attempt.is_object() && attempt.contains("decision") &&
      attempt["decision"].value("verdict", "") == "same_version") {
    return RowResult::UpToDate;
  }
  if (outcome == "refused") return RowResult::Refused;
  // Any other outcome, including a missing one, counts as a failure.
  return RowResult::Failed;
}

}  // namespace

const char* ResultWord(RowResult result) {
  switch (result) {
    case RowResult::Running: return "running";
    case RowResult::Completed: return "completed";
    case RowResult::UpToDate: return "up_to_date";
    case RowResult::Refused: return "refused";
    case RowResult::Failed: return "failed";
    case RowResult::Interrupted: return "interrupted";
    case RowResult::Crashed: return "crashed";
  }
  // Reached only for a value outside the enumerators, which is reported as a failure.
  return "failed";
}

void TransferPace::Step(int position, int range, TimePoint now) {
  range_ = range;
  // A position lower than the last one means a new transfer began, so timing restarts from this
  // step.
  if (lastTime_ && position < lastPosition_) lastTime_.reset();  // a new transfer
  if (!lastTime_) {
    lastTime_ = now;
    lastPosition_ = position;
    return;
  }
  // A repeated position keeps the old reference time, so the next rate spans the whole pause.
  if (position == lastPosition_) return;
  const double seconds = std::chrono::duration<double>(now - *lastTime_).count();
  // Steps at the same instant would divide by zero; they are skipped without moving the reference
  // point.
  if (seconds <= 0) return;
  const double rate = (position - lastPosition_) / seconds;
  // The first measured rate is taken as it is; after that, example: smoothed 2 segments a second
  // and a new 4 give 0.25*4 + 0.75*2 = 2.5.
  segmentsPerSecond_ = segmentsPerSecond_ == 0 ? rate : kPaceWeight * rate + (1 - kPaceWeight) * segmentsPerSecond_;
  lastTime_ = now;
  lastPosition_ = position;
}

std::optional<double> TransferPace::BytesPerSecond() const {
  if (segmentsPerSecond_ <= 0) return std::nullopt;
  return segmentsPerSecond_ * kSegmentBytes;
}

std::optional<double> TransferPace::SecondsLeft() const {
  if (segmentsPerSecond_ <= 0) return std::nullopt;
  // Example: range 40, position 30 at 2.5 segments a second gives 4 seconds; a position past the
  // range gives 0.
  return std::max(0, range_ - lastPosition_) / segmentsPerSecond_;
}

bool HandsetRow::Apply(const std::string& line, std::chrono::steady_clock::time_point now) {
  // Parsing without exceptions yields a discarded value for text that is not JSON, which fails
  // is_object, so such lines return false.
  const nlohmann::ordered_json event = nlohmann::ordered_json::parse(line, nullptr, false);
  if (!event.is_object() || !event.contains("event") || !event["event"].is_string()) return false;
  const std::string kind = event["event"].get<std::string>();
  if (kind == "status") {
    status = event.value("text", "");
    const bool transfer = status == TransferStatus();
    // The pace restarts only when the transfer status newly appears, so repeated transfer statuses
    // keep the running estimate.
    if (transfer && !transferring) pace.Restart();
    transferring = transfer;
  } else if (kind == "progress") {
    percent = event.value("percent", 0);
    // Progress outside the transfer still sets the percentage but does not feed the pace.
    if (transferring) pace.Step(event.value("position", 0), event.value("range", 0), now);
  } else if (kind == "check") {
    status = event.value("text", "");  // --verify's finding after the completion
  } else if (kind == "box") {
    if (event.value("failure", false)) text = event.value("text", "");
  } else if (kind == "result") {
    // The last element of "attempts" is the attempt the result is judged on; without a non-empty
    // array the row keeps an empty object, in which ResultOf finds no decision.
    attempt = event.contains("attempts") && event["attempts"].is_array() && !event["attempts"].empty()
                  ? event["attempts"].back()
                  : nlohmann::ordered_json::object();
    result = ResultOf(event, attempt);
    if (event.contains("text") && event["text"].is_string()) text = event["text"].get<std::string>();
    haveResult_ = true;
  }
  return true;
}

void HandsetRow::Ended(int status, std::chrono::steady_clock::time_point now) {
  exitStatus = status;
  ended = now;
  transferring = false;
  if (!haveResult_) {
    // Without a result event the exit status decides: kExitInterrupted means the user stopped the
    // run, any other status a crash; a failure text already shown is kept.
    result = status == kExitInterrupted ? RowResult::Interrupted : RowResult::Crashed;
    if (text.empty()) text = "the upgrader on this port ended without a result (exit status " + std::to_string(status) + ")";
    return;
  }
  // The run's own exit status has the last word on failure: a result object that claims a
  // completion from a run that failed is not taken as one.
  if (result == RowResult::Completed && status != kExitCompleted) result = RowResult::Failed;
}

double HandsetRow::Seconds() const {
  // A running row counts up to now, a finished one up to the time Ended recorded.
  const auto end = result == RowResult::Running ? std::chrono::steady_clock::now() : ended;
  return std::chrono::duration<double>(end - started).count();
}

}  // namespace cli
