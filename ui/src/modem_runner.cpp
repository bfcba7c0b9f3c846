/*
 * Runs jobs one at a time, in order, on a single thread started by the first Run, and queues calls
 * for the dialog's thread, which RunDialogCalls drains when the posted message arrives.
 * Destruction drops jobs not yet begun and joins the thread once any running job returns.
 */
#include "ui/modem_runner.h"

namespace ui {

ModemRunner::ModemRunner(platform::WindowHandle dialog, platform::UINT message)
    : dialog_(std::move(dialog)), message_(message) {}

ModemRunner::~ModemRunner() {
  {
    std::lock_guard guard(lock_);
    quit_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ModemRunner::Run(std::function<void()> job) {
  {
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  }
  wake_.notify_all();
}

void ModemRunner::ToDialog(std::function<void()> call) {
  bool first;
  {
    std::lock_guard guard(lock_);
    first = calls_.empty();
    calls_.push_back(std::move(call));
  }
  // Only the call into an empty queue posts, as one drain takes every queued call.
  if (first) dialog_.Post(message_);
}

void ModemRunner::RunDialogCalls() {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard guard(lock_);
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    // Run unlocked, so a call may queue more.
    call();
  }
}

void ModemRunner::Loop() {
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return quit_ || !jobs_.empty(); });
    if (quit_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    guard.unlock();
    job();
    guard.lock();
  }
}

}  // namespace ui
