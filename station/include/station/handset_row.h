#pragma once
// One handset of the station: what its upgrade shows while it runs (status text, percentage,
// the transfer's figures, the check after it) and how it ended, taken from the typed events
// of its own vzmini-cli run (--events) and from that run's exit.
#include <chrono>
#include <optional>
#include <string>

#include "res/messages.h"
#include "station/run_events.h"

namespace station {

enum class RowResult {
  Running,
  Completed,    // the image is on the handset
  UpToDate,     // it already had the image's version, and the upgrade was not repeated
  Refused,      // a rule refused the image
  Failed,       // the upgrade failed (the text says why when one was shown)
  Interrupted,  // stopped by the station's user
  Crashed,      // the run ended without its result (a signal, a crash)
};

// A word for the result: "running", "completed", "up_to_date", ...
const char* ResultWord(RowResult result);
// True for the results that count as done well.
inline bool ResultIsGood(RowResult r) { return r == RowResult::Completed || r == RowResult::UpToDate; }

struct HandsetRow {
  using TimePoint = std::chrono::steady_clock::time_point;

  std::string port;
  std::string serial;  // the USB serial number, where known
  std::string status;  // the last status text
  int percent = 0;
  std::optional<msg::TransferProgress> transfer;  // the engine's figures, while they are worth showing
  std::optional<TimePoint> checkingSince;          // --verify's check waits for the handset
  bool handsetAnswered = false;                    // a handset answered: the run may touch it
  RowResult result = RowResult::Running;
  std::string text;  // the refusal or failure text shown, if any
  int exitStatus = -1;
  std::optional<RunEnded> run;  // the run's result event
  TimePoint started;
  TimePoint ended;

  void Apply(const RunEvent& event, TimePoint now);
  // The run has ended with `exitStatus`, as the shell gives it (platform::ShellStatus).
  void Ended(int exitStatus, TimePoint now);
  double Seconds() const;
  // What the row's status column says now: the status text; the failure's text once the
  // upgrade has failed; during the check after the upgrade, that it runs and how long it has
  // waited.
  std::string StatusColumn(TimePoint now) const;

 private:
  bool haveResult_ = false;
};

// The status a row takes while --verify's check waits for the handset.
extern const char* const kCheckingStatus;

}  // namespace station
