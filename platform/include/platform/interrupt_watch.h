#pragma once
// Ctrl+C, SIGTERM and SIGHUP for the whole process: the signals are blocked in every thread
// and taken by one watching thread, which posts them to a window of the dialog's loop. While
// no window is named (before the loop is made, after it has gone) each of them ends the
// process at once: there is nothing to close yet, or any more.
// SIGPIPE is ignored, so a closed pipe or log only fails its writes. A signal that comes
// while a question is open on the terminal answers it; one that comes while the previous
// one still waits to be handled ends the process at once.
//
// On Windows the console's control handler takes their place: Ctrl+C and Ctrl+Break as
// SIGINT, the console closed (or the session ending) as SIGHUP; the system ends the process
// a few seconds after the latter whatever it does.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/message_window.h"

namespace platform {

class InterruptWatch {
 public:
  // Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every thread it starts
  // from now on) and ignores SIGPIPE. Call before any thread is started.
  static void BlockSignals();

  // Ends the process with `exitCode` on any of the signals until Direct names a window.
  explicit InterruptWatch(int exitCode);
  // Directed to `target` from the start.
  InterruptWatch(WindowHandle target, UINT interrupt, UINT hangUp, int exitCode);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // From now on posts `interrupt` to `target` on SIGINT or SIGTERM, `hangUp` on SIGHUP; ends
  // the process with the exit code on an interrupt that comes while the last one is still
  // pending.
  void Direct(WindowHandle target, UINT interrupt, UINT hangUp);
  // Back to ending the process at once (call before the window goes).
  void Undirect();

  // The posted interrupt has been dealt with and the run goes on: the next one is posted too.
  void Handled() { pending_ = false; }

  // While a question is open: a descriptor that becomes readable once SIGINT or SIGTERM has
  // come since BeginQuestion (for WaitForInputOrAnswer).
  int BeginQuestion();
  void EndQuestion() { asking_ = false; }

 private:
  struct Native;  // what takes the signals: a thread of its own, or the console's handler

  // Where the signals go, under mutex_; no target while undirected.
  struct Direction {
    WindowHandle target;
    UINT interrupt = 0;
    UINT hangUp = 0;
  };
  std::optional<Direction> Current();
  // What a signal does: posts to the window named, or ends the process.
  void OnInterrupt();
  void OnHangUp();

  const int exitCode_;
  std::mutex mutex_;
  std::optional<Direction> direction_;

  std::atomic<bool> pending_{false};
  std::atomic<bool> asking_{false};
  int answer_[2] = {-1, -1};
  std::unique_ptr<Native> native_;
};

}  // namespace platform
