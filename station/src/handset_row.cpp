/*
 * Folds one handset run's --events stream into its row: Apply updates status, percent, transfer
 * figures and texts as each event arrives, and on the result event maps the outcome to a
 * RowResult. Ended is called once the process has exited; it settles the result from the exit
 * status, and when no result event came, the status alone decides. StatusColumn then picks what to
 * show from the check timer, the result and the texts.
 */
#include "station/handset_row.h"

#include <type_traits>

#include "platform/format.h"
#include "station/exit_codes.h"

namespace station {
namespace {

// Completion and interruption are decided by the outcome alone; otherwise a SameVersion verdict
// gives UpToDate whatever the outcome, other refusals give Refused, and every remaining outcome
// (NoHandset, VerifyFailed, UsageError, UpgradeAllowed, ...) gives Failed.
RowResult ResultOf(const RunEnded& run) {
  switch (run.outcome) {
    case RunOutcome::Completed: return RowResult::Completed;
    case RunOutcome::Interrupted:
    case RunOutcome::Stopped: return RowResult::Interrupted;
    default: break;
  }
  if (run.verdict == Verdict::SameVersion) return RowResult::UpToDate;
  if (run.outcome == RunOutcome::Refused) return RowResult::Refused;
  return RowResult::Failed;
}

}  // namespace

const char* const kCheckingStatus = "Checking the handset";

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
  // Reached only for a value outside the enumeration.
  return "failed";
}

void HandsetRow::Apply(const RunEvent& event, TimePoint now) {
  std::visit(
      [this, now](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, StatusShown>) {
          status = e.text;
        } else if constexpr (std::is_same_v<E, ProgressMoved>) {
          percent = e.Percent();
          // The search runs again, so the last transfer's figures no longer describe this run.
          if (e.phase == ProgressPhase::Search) transfer.reset();  // a new search: no figures yet
        } else if constexpr (std::is_same_v<E, TransferMoved>) {
          transfer = e.figures;
        } else if constexpr (std::is_same_v<E, HandsetFound>) {
          handsetAnswered = true;
        } else if constexpr (std::is_same_v<E, BoxShown>) {
          // Only failure boxes set the text; a non-empty text in the result event replaces it
          // later.
          if (e.failure) text = e.text;
        } else if constexpr (std::is_same_v<E, CheckBegan>) {
          status = kCheckingStatus;
          checkingSince = now;
          transfer.reset();
        } else if constexpr (std::is_same_v<E, CheckEnded>) {
          status = e.text;
          checkingSince.reset();
        } else if constexpr (std::is_same_v<E, RunEnded>) {
          result = ResultOf(e);
          if (!e.text.empty()) text = e.text;
          // An interruption with no text but with figures is described from them, e.g. "stopped
          // during the transfer: 1200 of 4800 bytes acknowledged".
          if (result == RowResult::Interrupted && text.empty() && transfer) {
            text = platform::StrFormat("stopped during the transfer: %u of %u bytes acknowledged", transfer->sentBytes,
                                       transfer->totalBytes);
          }
          // Only a completed row keeps its final transfer figures.
          if (result != RowResult::Completed) transfer.reset();
          run = e;
          haveResult_ = true;
        }
      },
      event);
}

void HandsetRow::Ended(int status, TimePoint now) {
  exitStatus = status;
  ended = now;
  checkingSince.reset();
  if (!haveResult_) {
    // Exit status 130 without a result event still counts as interrupted; any other status counts
    // as a crash, and a failure box's text, if one was shown, is kept.
    result = status == kExitInterrupted ? RowResult::Interrupted : RowResult::Crashed;
    transfer.reset();
    if (text.empty()) text = "the upgrader on this port ended without a result (exit status " + std::to_string(status) + ")";
    return;
  }
  // The run's own exit status has the last word on failure: a result that claims a
  // completion from a run that failed is not taken as one.
  if (result == RowResult::Completed && status != kExitCompleted) result = RowResult::Failed;
}

double HandsetRow::Seconds() const {
  // A running row measures to the present moment; `started` must have been set by whoever created
  // the row.
  const auto end = result == RowResult::Running ? std::chrono::steady_clock::now() : ended;
  return std::chrono::duration<double>(end - started).count();
}

std::string HandsetRow::StatusColumn(TimePoint now) const {
  // The check has precedence: 42 s after CheckBegan the column reads "Checking the handset: waited
  // 42 s".
  if (checkingSince) {
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - *checkingSince).count();
    return platform::StrFormat("%s: waited %lld s", kCheckingStatus, static_cast<long long>(waited));
  }
  // Rows that ended badly show their text when they have one; running and good rows show the last
  // status.
  if (result != RowResult::Running && !ResultIsGood(result) && !text.empty()) return text;
  return status;
}

}  // namespace station
