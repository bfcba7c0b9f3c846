/*
 * A RecordingDialog starts a thread that owns a message loop and a window, and the window's
 * handler appends every message to one list under a shared mutex, then wakes waiters through a
 * condition variable. Tests read that list through All and Of, or block on it with WaitFor and
 * WaitForMessage. A sent message is answered by the function given to SetAnswer for its number,
 * otherwise by the defaults in Handle. Flush posts a numbered marker through the same window and
 * waits until it shows up. MemoryLogWindow keeps lines and visibility behind its own mutex, so the
 * worker can write while a test reads copies.
 */
#pragma once
// The dialog side of the worker in tests: a message window on a thread of its own that
// records every message it receives, answers sends as the test says, and keeps the log
// window's lines in memory.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/log_window.h"
#include "platform/message_window.h"
#include "res/messages.h"

namespace test {

struct Received {
  platform::UINT message;
  platform::WPARAM wParam;
  platform::LPARAM lParam;
};

struct LogLine {
  std::string text;
  platform::COLORREF colour;
  int kind;
};

class MemoryLogWindow : public LogWindow {
 public:
  // Called from the worker's side while tests call Lines or Has, hence the lock around every
  // access.
  void AddLogLine(const std::string& text, platform::COLORREF colour, int kind) override {
    std::lock_guard lock(mutex_);
    lines_.push_back({text, colour, kind});
  }
  void ShowLogWindow(bool visible) override {
    std::lock_guard lock(mutex_);
    visible_ = visible;
  }
  // Returns a copy, so callers may iterate while new lines keep arriving.
  std::vector<LogLine> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
  }
  // Whether some line contains `text`.
  bool Has(const std::string& text) const {
    // Works on a fresh copy from Lines, so the search itself holds no lock.
    for (const auto& line : Lines())
      if (line.text.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  bool visible_ = false;
};

class RecordingDialog {
 public:
  using Answer = std::function<platform::LRESULT(platform::WPARAM, platform::LPARAM)>;

  // The constructor blocks on the promise until the thread has set loop_ and handle_. That wait is
  // also what keeps `ready`, captured by reference, alive for as long as the thread uses it.
  RecordingDialog() {
    std::promise<void> ready;
    thread_ = std::thread([&] {
      platform::MessageLoop loop;
      platform::MessageWindow window(loop, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
        return Handle(m, w, l);
      });
      loop_ = &loop;
      handle_ = window.Handle();
      ready.set_value();
      loop.Run();
    });
    ready.get_future().wait();
  }

  // Quit goes through the pointer the thread stored, and join waits for Run to return. After that
  // the loop and window, which live on the thread's stack, are gone.
  ~RecordingDialog() {
    loop_->Quit();
    thread_.join();
  }

  platform::WindowHandle Handle() const { return handle_; }

  // How the dialog answers a sent message (default: 0; WM_USER_DEVICE_COUNT: 1 for one).
  void SetAnswer(platform::UINT message, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[message] = std::move(answer);
  }

  std::vector<Received> All() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

  std::vector<Received> Of(platform::UINT message) const {
    std::vector<Received> out;
    for (const auto& r : All())
      if (r.message == message) out.push_back(r);
    return out;
  }

  // Waits until `predicate` holds for what was received, or `limit` passes.
  bool WaitFor(const std::function<bool(const std::vector<Received>&)>& predicate,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    // wait_for with a predicate checks once before sleeping, so messages already received satisfy
    // it at once. It returns false only when `limit` passes with the predicate still false.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return predicate(received_); });
  }

  // Waits until everything posted to the dialog so far has been received.
  void Flush() {
    // Each Flush takes a new number, so a marker left in the list by an earlier Flush cannot end
    // this wait. Searching from the back finds the newest marker first.
    const platform::WPARAM marker = ++markers_;
    handle_.Post(kFlushMarker, marker, 0);
    WaitFor([&](const std::vector<Received>& all) {
      for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->message == kFlushMarker && it->wParam == marker) return true;
      return false;
    });
  }

  bool WaitForMessage(platform::UINT message, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    return WaitFor(
        [&](const std::vector<Received>& all) {
          for (const auto& r : all)
            if (r.message == message) return true;
          return false;
        },
        limit);
  }

 private:
  // The answer is copied out under the lock and called only after the lock is released and waiters
  // are notified. An answer may therefore call back into this object, for example All, without
  // blocking on the mutex.
  platform::LRESULT Handle(platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      received_.push_back({m, w, l});
      if (auto it = answers_.find(m); it != answers_.end()) answer = it->second;
    }
    changed_.notify_all();
    if (answer) return answer(w, l);
    // Default for WM_USER_DEVICE_COUNT: a count of 1 in wParam is answered with 1, and any other
    // count with 0.
    if (m == msg::WM_USER_DEVICE_COUNT) return w == 1 ? 1 : 0;
    return 0;
  }

  static constexpr platform::UINT kFlushMarker = platform::kWmUser + 0x7F00;

  std::atomic<platform::WPARAM> markers_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Received> received_;
  std::map<platform::UINT, Answer> answers_;
  std::thread thread_;
  platform::MessageLoop* loop_ = nullptr;
  platform::WindowHandle handle_;
};

}  // namespace test
