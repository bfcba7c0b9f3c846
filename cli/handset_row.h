#pragma once
// One handset of the station: what its upgrade shows while it runs (status text, percentage,
// throughput, time left) and how it ended, taken from the events of its own vzmini-cli run
// (--events) and from that run's exit.
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace cli {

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

// The transfer's pace from its progress steps (one step a 64 KiB segment acknowledged): a
// smoothed rate, so that the time left is steady to the eye; nothing until two steps have been
// seen.
class TransferPace {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  void Restart() { *this = TransferPace(); }
  void Step(int position, int range, TimePoint now);
  // Image bytes a second; nullopt until known.
  std::optional<double> BytesPerSecond() const;
  // Seconds left for the remaining segments; nullopt until known, never negative.
  std::optional<double> SecondsLeft() const;

 private:
  std::optional<TimePoint> lastTime_;
  int lastPosition_ = 0;
  int range_ = 0;
  double segmentsPerSecond_ = 0;  // 0: not known yet
};

struct HandsetRow {
  std::string port;
  std::string serial;  // the USB serial number, where known
  std::string status;  // the last status text
  int percent = 0;
  bool transferring = false;
  TransferPace pace;
  RowResult result = RowResult::Running;
  std::string text;  // the refusal or failure text shown, if any
  int exitStatus = -1;
  nlohmann::ordered_json attempt;  // the run's last attempt object (empty before its result)
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point ended;

  // Applies one event line of the run; false when the line is not an event.
  bool Apply(const std::string& line, std::chrono::steady_clock::time_point now);
  // The run has ended with `exitStatus` (128 + signal when a signal ended it).
  void Ended(int exitStatus, std::chrono::steady_clock::time_point now);
  double Seconds() const;

 private:
  bool haveResult_ = false;
};

}  // namespace cli
