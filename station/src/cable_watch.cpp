/*
 * Tells whether the handset on a port's cable is new: ProbeHandset opens the port, sends "AT\r"
 * and waits a bounded time for "OK", giving Answered, Silent or Unknown. CableWatch takes those
 * answers in turn after an upgrade ends, first waiting for the handset to come back (until
 * comeBackBy_), then watching it while present, and marking the cable Gone either when it never
 * came back or after kSilentProbesForGone silent probes in a row; only once Gone does an answering
 * probe report a new handset.
 */
#include "station/cable_watch.h"

#include <cstdint>

#include "platform/clock.h"
#include "platform/serial_device.h"

namespace station {
namespace {

using std::chrono::milliseconds;

// The wait for the probe's answer (the handset answers within a few milliseconds).
constexpr milliseconds kProbeAnswerWait{300};
constexpr std::uint8_t kProbe[] = {'A', 'T', '\r'};

}  // namespace

ProbeAnswer ProbeHandset(const std::string& port) {
  platform::SerialDevice device;
  platform::WakePipe wake;
  if (!wake.Create().Ok() || !device.Open(platform::SerialDevicePath(port)).Ok()) return ProbeAnswer::Unknown;
  if (!device.Configure(platform::LineSettings{}).Ok()) return ProbeAnswer::Unknown;
  // DSR off means nothing drives the line, so no probe is sent; when DSR cannot be read, the probe
  // goes ahead.
  if (const auto dsr = device.DsrOn(); dsr && !*dsr) return ProbeAnswer::Silent;
  std::size_t written = 0;
  if (!device.WriteAll(kProbe, sizeof kProbe, wake, written, 100).Ok()) return ProbeAnswer::Unknown;

  // The deadline is fixed once, so data that keeps trickling in cannot stretch the wait.
  const auto deadline = platform::Clock::Now() + platform::Clock::Scaled(kProbeAnswerWait);
  std::string answer;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - platform::Clock::Now()).count();
    if (left <= 0) return ProbeAnswer::Silent;
    const platform::SerialEvent event = device.WaitEvent(wake, static_cast<int>(left));
    if (event.kind == platform::SerialEvent::kGone || event.kind == platform::SerialEvent::kFailed) {
      return ProbeAnswer::Unknown;
    }
    if (event.kind != platform::SerialEvent::kReadable) continue;
    std::uint8_t buffer[256];
    std::size_t count = 0;
    if (!device.Read(buffer, sizeof buffer, count).Ok()) return ProbeAnswer::Unknown;
    answer.append(reinterpret_cast<const char*>(buffer), count);
    if (answer.find("OK") != std::string::npos) return ProbeAnswer::Answered;
    // Keeps the buffer bounded while keeping its last 16 bytes, so an "OK" split across two reads
    // is still found.
    if (answer.size() > 4096) answer.erase(0, answer.size() - 16);
  }
}

CableWatch::CableWatch(TimePoint ended)
    : comeBackBy_(ended + std::chrono::duration_cast<TimePoint::duration>(platform::Clock::Scaled(kComeBackBound))) {}

bool CableWatch::Observe(ProbeAnswer answer, TimePoint now) {
  // An Unknown answer (the port could not be opened or failed) changes neither the state nor the
  // silent count.
  if (answer == ProbeAnswer::Unknown) return false;
  const bool answered = answer == ProbeAnswer::Answered;
  switch (state_) {
    case State::ComingBack:
      if (answered) {
        state_ = State::Present;
      } else if (now >= comeBackBy_) {
        // It never came back (a handset left in its loader, one unplugged from the cable):
        // the next handset that answers is a new one.
        state_ = State::Gone;
      }
      return false;
    case State::Present:
      // One answer resets the count, so only consecutive silent probes make the handset Gone.
      silentProbes_ = answered ? 0 : silentProbes_ + 1;
      if (silentProbes_ >= kSilentProbesForGone) state_ = State::Gone;
      return false;
    case State::Gone:
      // The state stays Gone; each answer from here on returns true.
      return answered;
  }
  return false;
}

}  // namespace station
