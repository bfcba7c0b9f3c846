/*
 * Scales every Clock sleep and scaled duration by one process-wide factor. A zero or negative
 * scale is ignored. At scale 0.5, Sleep(100ms) sleeps 50 ms.
 */
#include "platform/clock.h"

#include <atomic>
#include <thread>

namespace platform {
namespace {
std::atomic<double> g_scale{1.0};
}

void Clock::SetTimeScale(double scale) {
  if (scale > 0) g_scale.store(scale);
}

double Clock::TimeScale() { return g_scale.load(); }

Clock::Duration Clock::Scaled(std::chrono::milliseconds ms) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(ms.count() * TimeScale()));
}

void Clock::Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(Scaled(ms)); }

}  // namespace platform
