/*
 * Waits for a serial port's output queue to empty by polling a caller-supplied count every 5 ms
 * until it reaches zero, the callback fails, or a deadline passes.
 */
#include <algorithm>

#include "platform/clock.h"
#include "platform/serial_device.h"

namespace platform {
namespace {

// How often a close looks at the output queue while it drains.
constexpr std::chrono::milliseconds kOutputDrainStep{5};

}  // namespace

bool WaitForOutputDrain(const std::function<bool(std::size_t& count)>& queued, std::uint32_t speed) {
  std::size_t count = 0;
  if (!queued(count)) return false;
  if (count == 0) return true;
  std::chrono::milliseconds bound = kOutputDrainCap;
  if (speed > 0) {
    // Assumes ten bits per byte and rounds up: 960 bytes at 9600 baud gives 1000 ms plus the
    // margin, capped at kOutputDrainCap.
    const auto lineMs = (static_cast<std::uint64_t>(count) * 10 * 1000 + speed - 1) / speed;
    bound = std::min(bound, std::chrono::milliseconds(lineMs) + kOutputDrainMargin);
  }
  const Clock::TimePoint deadline = Clock::Now() + Clock::Scaled(bound);
  for (;;) {
    Clock::Sleep(kOutputDrainStep);
    if (!queued(count)) return false;
    if (count == 0) return true;
    if (Clock::Now() >= deadline) return false;
  }
}

}  // namespace platform
