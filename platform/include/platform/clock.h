#pragma once
// Every timer period and every blocking pause of the engine goes through here, so that
// tests and demos can run the engine's real timings faster (time scale < 1). Production
// runs with scale 1.
#include <chrono>

namespace platform {

class Clock {
 public:
  using Duration = std::chrono::steady_clock::duration;
  using TimePoint = std::chrono::steady_clock::time_point;

  // Factor applied to every period and pause; must be > 0. Default 1.
  static void SetTimeScale(double scale);
  static double TimeScale();

  // The real duration of a period of `ms` milliseconds of the system's own timing.
  static Duration Scaled(std::chrono::milliseconds ms);

  // Blocks the calling thread for the scaled duration of `ms`.
  static void Sleep(std::chrono::milliseconds ms);

  static TimePoint Now() { return std::chrono::steady_clock::now(); }
};

}  // namespace platform
