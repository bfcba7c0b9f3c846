/*
 * One lazily made thread waits on a condition variable for the earliest deadline in a multimap. It
 * runs each due callback with the mutex released, so a callback may call Schedule itself.
 */
#include "timer_service.h"

namespace platform::detail {

TimerService& TimerService::Instance() {
  static TimerService service;
  return service;
}

// thread_ is declared last, so the mutex, queue and stopping_ exist before Run starts on it.
TimerService::TimerService() : thread_([this] { Run(); }) {}

TimerService::~TimerService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wakeup_.notify_all();
  thread_.join();
}

void TimerService::Schedule(TimePoint deadline, std::function<void()> callback) {
  {
    std::lock_guard lock(mutex_);
    due_.emplace(deadline, std::move(callback));
  }
  wakeup_.notify_all();
}

void TimerService::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (due_.empty()) {
      wakeup_.wait(lock);
      continue;
    }
    auto first = due_.begin();
    if (first->first > std::chrono::steady_clock::now()) {
      // Wakes at the deadline, or earlier when Schedule adds an entry that may now be first.
      wakeup_.wait_until(lock, first->first);
      continue;
    }
    auto callback = std::move(first->second);
    due_.erase(first);
    lock.unlock();
    callback();
    lock.lock();
  }
}

}  // namespace platform::detail
