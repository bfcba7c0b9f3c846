#pragma once
// One background thread that runs callbacks at their deadlines; window timers use it to
// queue their expiries into the owning loop.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace platform::detail {

class TimerService {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  static TimerService& Instance();

  void Schedule(TimePoint deadline, std::function<void()> callback);

  ~TimerService();

 private:
  TimerService();
  void Run();

  std::mutex mutex_;
  std::condition_variable wakeup_;
  std::multimap<TimePoint, std::function<void()>> due_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform::detail
