/*
 * Implements one Open's session. Its state, guarded by postLock_, decides whether posts and log
 * lines still reach the owner. finishLock_ and finished_ let a closer wait, within a bound, for
 * the event thread to end.
 */
#include "port_core.h"
#include "port_log.h"
#include "res/messages.h"

namespace devlink::detail {

PortSession::PortSession(std::string portName, platform::LineSettings settings, platform::WindowHandle owner,
                         platform::WindowHandle warning)
    : portName(std::move(portName)),
      settings(std::move(settings)),
      owner(std::move(owner)),
      warning(std::move(warning)) {}

platform::SerialStatus PortSession::CreatePipes() {
  platform::SerialStatus status = wake.Create();
  if (status.Ok()) status = writeAbort.Create();
  return status;
}

void PortSession::Stop(State why) {
  {
    std::lock_guard lock(postLock_);
    // The enum's declaration order is kRunning < kClosed < kSilenced, so a later Stop(kClosed)
    // cannot undo kSilenced. The wake is signalled even then, so the event thread's wait returns.
    if (why > state_) state_ = why;
  }
  wake.Signal();
}

PortSession::State PortSession::CurrentState() const {
  std::lock_guard lock(postLock_);
  return state_;
}

void PortSession::Post(std::uint32_t code, std::intptr_t value) {
  std::lock_guard lock(postLock_);
  // The check and the post happen under one lock, so once Stop has returned no further post of
  // this session can follow.
  if (state_ == State::kRunning) owner.Post(msg::WM_PORT_NOTIFY, code, value);
}

void PortSession::PostInterruptedWait() {
  std::lock_guard lock(postLock_);
  if (state_ == State::kClosed) owner.Post(msg::WM_PORT_NOTIFY, msg::WM_PORT_COMM_ERROR, platform::syserr::kOperationAborted);
}

void PortSession::Log(const std::string& text) const {
  // Not under the lock: a send waits for the owner, which may be stopping this session.
  if (CurrentState() != State::kSilenced) SendLogLine(owner, text);
}

void PortSession::MarkFinished() {
  std::lock_guard lock(finishLock_);
  isFinished_ = true;
  finished_.notify_all();
}

bool PortSession::WaitFinished(platform::Clock::Duration bound) {
  std::unique_lock lock(finishLock_);
  // The predicate also covers a MarkFinished that ran before this wait began; the call returns
  // false if the bound elapses first.
  return finished_.wait_for(lock, bound, [this] { return isFinished_; });
}

}  // namespace devlink::detail
