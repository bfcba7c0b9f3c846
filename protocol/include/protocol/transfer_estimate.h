#pragma once
// Throughput and time left of a transfer, from the acknowledged image bytes: a rate smoothed
// over the last seconds (steady to the eye, a single slow segment moves it only a little), and
// the time the rest of the image needs at that rate plus what the protocol still does after
// the last segment (the finish exchange, the handset's reboot wait when the NV is rebuilt).
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace protocol {

struct TransferProgress {
  std::uint64_t sentBytes = 0;   // image bytes acknowledged
  std::uint64_t totalBytes = 0;  // image bytes of the send window
  std::optional<std::uint64_t> bytesPerSecond;  // unknown until two segments are acknowledged
  std::optional<std::chrono::seconds> timeLeft;  // rounded up; never negative
};

class TransferEstimate {
 public:
  using TimePoint = platform::Clock::TimePoint;
  using Duration = platform::Clock::Duration;

  // How quickly the smoothed rate follows a change of the line's pace.
  static constexpr std::chrono::seconds kSmoothing{5};

  // The first write request goes out at `now`; after the last segment, `tail` is still to go.
  void Begin(TimePoint now, std::uint64_t totalBytes, Duration tail);
  // `sentBytes` image bytes are acknowledged by `now` (a retransmitted segment is counted once:
  // its acknowledgement simply comes later).
  void Acknowledged(TimePoint now, std::uint64_t sentBytes);
  // What remains once the last reply came: only the tail.
  void SetTail(Duration tail) { m_tail = tail; }

  TransferProgress Progress() const;

 private:
  std::uint64_t m_totalBytes = 0;
  std::uint64_t m_sentBytes = 0;
  Duration m_tail{};
  TimePoint m_lastAt{};
  int m_acknowledgements = 0;
  double m_rate = 0;  // bytes a second, smoothed
};

}  // namespace protocol
