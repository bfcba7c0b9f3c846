#pragma once
// --watch: a handset swapped on its cable. The handset's USB serial converter is in the
// cable, so when a technician swaps handsets on one cable the port stays and only the handset
// behind it changes: its line goes quiet (DSR drops on a real cable; the AT probe goes
// unanswered) and then a handset answers again. That is a new handset. A port whose upgrade
// has ended is probed now and then; a handset that reboots after its upgrade is not taken for
// a new one.
#include <chrono>
#include <string>

namespace station {

enum class ProbeAnswer {
  Answered,  // "OK" to "AT"
  Silent,    // the line is there and nothing answered (or DSR is off)
  Unknown,   // the port could not be probed now (held by another program, gone)
};

// Opens `port` exclusively, sends "AT\r" at 115200 baud and waits for "OK" (the wait scaled
// by the clock), then closes it.
ProbeAnswer ProbeHandset(const std::string& port);

class CableWatch {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Unanswered probes in a row that mean the handset has gone from the cable.
  static constexpr int kSilentProbesForGone = 3;
  // How long a handset may take to answer again after its upgrade ended (its reboot, the NV
  // rebuild's reboot) before a silent line counts as no handset.
  static constexpr std::chrono::seconds kComeBackBound{60};

  // The upgrade on the port ended at `ended`.
  explicit CableWatch(TimePoint ended);
  // Takes one probe's answer; true when a new handset has come onto the cable.
  bool Observe(ProbeAnswer answer, TimePoint now);

 private:
  enum class State { ComingBack, Present, Gone };
  State state_ = State::ComingBack;
  TimePoint comeBackBy_;
  int silentProbes_ = 0;
};

}  // namespace station
