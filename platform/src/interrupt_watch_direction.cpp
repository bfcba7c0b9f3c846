// Where an InterruptWatch sends what it takes, the same for every system's backend.
#include <cstdlib>

#include "platform/interrupt_watch.h"

namespace platform {

InterruptWatch::InterruptWatch(WindowHandle target, UINT interrupt, UINT hangUp, int exitCode)
    : InterruptWatch(exitCode) {
  Direct(std::move(target), interrupt, hangUp);
}

// Replaces any earlier direction under the lock; Current copies it out, so posts happen without
// the lock held.
void InterruptWatch::Direct(WindowHandle target, UINT interrupt, UINT hangUp) {
  std::lock_guard lock(mutex_);
  direction_ = Direction{std::move(target), interrupt, hangUp};
}

void InterruptWatch::Undirect() {
  std::lock_guard lock(mutex_);
  direction_.reset();
}

std::optional<InterruptWatch::Direction> InterruptWatch::Current() {
  std::lock_guard lock(mutex_);
  return direction_;
}

void InterruptWatch::OnInterrupt() {
  const std::optional<Direction> direction = Current();
  // With no direction, or with an interrupt already pending, the process ends at once with
  // exitCode_ through _Exit, running neither destructors nor atexit handlers.
  if (!direction || pending_.exchange(true)) std::_Exit(exitCode_);
  direction->target.Post(direction->interrupt);
}

void InterruptWatch::OnHangUp() {
  const std::optional<Direction> direction = Current();
  // A hang-up with no direction ends the process; otherwise each hang-up posts, even when one is
  // pending.
  if (!direction) std::_Exit(exitCode_);
  direction->target.Post(direction->hangUp);
}

}  // namespace platform
