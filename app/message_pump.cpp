#include "message_pump.h"

#include <atomic>
#include <mutex>

namespace app {

// What the wake handler (any thread) and the GUI thread share. The handler holds it only
// weakly: the loop may still call a copy of the handler just after it was replaced.
struct MessagePump::Shared {
  platform::MessageLoop* loop = nullptr;
  std::mutex mutex;
  wxWindow* window = nullptr;  // null once stopped; used under the mutex only
  std::atomic<bool> scheduled{false};
};

MessagePump::MessagePump(platform::MessageLoop& loop, wxWindow& window) : shared_(std::make_shared<Shared>()) {
  shared_->loop = &loop;
  shared_->window = &window;
  std::weak_ptr<Shared> weak = shared_;
  loop.SetWakeHandler([weak] {
    if (auto shared = weak.lock()) Schedule(shared);
  });
  Schedule(shared_);  // whatever was queued before the pump existed
}

MessagePump::~MessagePump() { Stop(); }

void MessagePump::Stop() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->window == nullptr) return;
  shared_->window = nullptr;
  shared_->loop->SetWakeHandler(nullptr);
}

void MessagePump::Schedule(const std::shared_ptr<Shared>& shared) {
  if (shared->scheduled.exchange(true)) return;  // one pump is on its way already
  std::lock_guard lock(shared->mutex);
  if (shared->window == nullptr) return;
  // Holding the lock keeps the window alive until the call is queued on it.
  shared->window->CallAfter([weak = std::weak_ptr<Shared>(shared)] {
    auto alive = weak.lock();
    if (!alive) return;
    {
      std::lock_guard inner(alive->mutex);
      if (alive->window == nullptr) return;
    }
    alive->scheduled.store(false);
    alive->loop->DispatchPending();
  });
}

}  // namespace app
