/*
 * Runs a message loop and its window on a thread of their own, and records what the port sends
 * that window under one mutex. The constructor blocks until that thread has published the window
 * handle and the loop, so Handle() is valid as soon as construction returns. Handle appends each
 * message under lock_ and wakes changed_. The waits test their predicate under the same lock. The
 * destructor asks the loop to quit and joins the thread, so the window and the loop are destroyed
 * on the thread that created them.
 */
#include "port_recorder.h"

#include <future>

#include "res/messages.h"

namespace vztest {

PortRecorder::PortRecorder() {
  std::promise<void> ready;
  // ready lives on the constructor's stack, so set_value must be the thread's last use of it; the
  // constructor returns only after that.
  thread_ = std::thread([this, &ready] {
    platform::MessageLoop loop;
    platform::MessageWindow window(loop, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
      return Handle(m, w, l);
    });
    // These are written on the worker thread, and the future wait below makes them visible to the
    // caller before the constructor returns.
    handle_ = window.Handle();
    loop_ = &loop;
    ready.set_value();
    loop.Run();
  });
  ready.get_future().wait();
}

PortRecorder::~PortRecorder() {
  loop_->Quit();
  thread_.join();
}

platform::LRESULT PortRecorder::Handle(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  // Every message wakes the waiters and returns 1, including ones it does not record, so a waiting
  // predicate is simply checked again.
  std::lock_guard lock(lock_);
  if (message == msg::WM_PORT_NOTIFY) {
    notices_.push_back({static_cast<std::uint32_t>(wParam), lParam});
  } else if (message == msg::WM_USER_LOG_TEXT) {
    logLines_.push_back(msg::LogText::Decode(wParam, lParam).text);
  } else if (message == msg::WM_USER_SHOW_ERROR_BOX) {
    errorBoxes_.push_back(msg::ShowErrorBox::Decode(wParam, lParam).text);
  } else if (message == msg::WM_USER_CABLE_LOST_WARNING) {
    ++cableWarnings_;
  }
  changed_.notify_all();
  return 1;
}

bool PortRecorder::WaitUntil(const std::function<bool(const PortRecorder&)>& done, std::chrono::milliseconds timeout) {
  std::unique_lock lock(lock_);
  // The predicate runs with lock_ held, so it may use the unlocked accessors. With a predicate,
  // wait_for returns its last result, so the result is false only if time ran out first.
  return changed_.wait_for(lock, timeout, [&] { return done(*this); });
}

bool PortRecorder::WaitForNotice(std::uint32_t code, std::intptr_t& value, std::size_t skip,
                                 std::chrono::milliseconds timeout) {
  bool found = false;
  WaitUntil(
      [&](const PortRecorder& r) {
        // Counts matches from the start on every wake. For example, with skip 1 and recorded codes
        // A, B, A, the second A is taken. value is written only when a match is found.
        std::size_t seen = 0;
        for (const PortNotice& notice : r.notices_) {
          if (notice.code != code) continue;
          if (seen++ == skip) {
            value = notice.value;
            found = true;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

// Takes no lock, so it may be called only where the header allows the plain accessors.
std::size_t PortRecorder::CountOf(std::uint32_t code) const {
  std::size_t count = 0;
  for (const PortNotice& notice : notices_) count += notice.code == code;
  return count;
}

bool PortRecorder::HasLogContaining(const std::string& text) const {
  for (const std::string& line : logLines_)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

std::vector<PortNotice> PortRecorder::NoticesCopy() {
  // A copy taken under the lock, for use outside a WaitUntil predicate while the port may still be
  // delivering.
  std::lock_guard lock(lock_);
  return notices_;
}

std::vector<std::string> PortRecorder::LogLinesCopy() {
  std::lock_guard lock(lock_);
  return logLines_;
}

}  // namespace vztest
