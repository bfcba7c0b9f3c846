/*
 * Gives threads message loops and message windows. Each MessageLoop owns a LoopCore with two
 * queues: sent requests, which are served before a quit or a posted message, and posted messages.
 * A window's WindowCore points at its loop's core and holds the handler and its one-shot timers.
 * Posts and sends go to that core, and a send from another thread blocks until the owning loop has
 * run the handler. TimerService posts each expiry stamped with the generation of its arming, so a
 * rearm or a kill voids earlier expiries.
 */
#include "platform/message_window.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "timer_service.h"

namespace platform {
namespace detail {

struct SendRequest;

struct PostedMessage {
  std::shared_ptr<WindowCore> target;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::uint64_t timerGeneration;  // non-zero for a timer expiry
};

struct LoopCore {
  std::mutex mutex;
  std::condition_variable wakeup;
  std::deque<PostedMessage> posted;
  std::deque<std::shared_ptr<SendRequest>> sent;
  std::thread::id owner = std::this_thread::get_id();
  bool quitRequested = false;
  int quitCode = 0;
  bool ended = false;
  std::function<void()> wake;

  // The wake handler is copied and called after unlocking, so it can call back into the loop
  // without deadlocking on its lock.
  void Notify(std::unique_lock<std::mutex>& lock) {
    auto wakeCopy = wake;
    lock.unlock();
    wakeup.notify_all();
    if (wakeCopy) wakeCopy();
  }
};

// A send waiting for its handler. The sender waits on its own loop's lock and condition
// (so that it also wakes for sends to itself), or on the request's own when it has no loop.
struct SendRequest {
  std::shared_ptr<WindowCore> target;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<LoopCore> senderLoop;
  std::mutex ownMutex;
  std::condition_variable ownWakeup;

  // Sets the result under the lock the sender waits with, so the sender's check of done cannot
  // miss the notify.
  void Complete(LRESULT value) {
    if (senderLoop) {
      std::lock_guard lock(senderLoop->mutex);
      result = value;
      done = true;
      senderLoop->wakeup.notify_all();
    } else {
      std::lock_guard lock(ownMutex);
      result = value;
      done = true;
      ownWakeup.notify_all();
    }
  }
};

struct WindowCore : std::enable_shared_from_this<WindowCore> {
  std::shared_ptr<LoopCore> loop;
  MessageWindow::Handler handler;
  std::mutex timerMutex;
  std::map<UINT, std::uint64_t> armedTimers;  // id -> generation of the arming
  std::uint64_t nextGeneration = 1;
  std::atomic<bool> alive{true};

  LRESULT Call(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A destroyed window's handler is never run; the caller gets 0.
    if (!alive.load()) return 0;
    return handler(msg, wParam, lParam);
  }

  // On the loop's thread: a timer expiry counts only if the timer is still armed by the
  // same arming; it is then disarmed (one-shot).
  bool ConsumeExpiry(UINT id, std::uint64_t generation) {
    std::lock_guard lock(timerMutex);
    auto it = armedTimers.find(id);
    // Example: arming id 7 gets generation 3, then rearming it gets 4. The expiry stamped 3 finds
    // 4 and is dropped, and the one stamped 4 is consumed.
    if (it == armedTimers.end() || it->second != generation) return false;
    armedTimers.erase(it);
    return true;
  }
};

// A plain pointer: a thread-local object with a destructor is run at thread exit after its
// storage has been freed where thread-locals are emulated (MinGW-w64), and crashes there.
thread_local MessageLoop* t_currentLoop = nullptr;

void Dispatch(const PostedMessage& m) {
  if (m.timerGeneration != 0 && !m.target->ConsumeExpiry(static_cast<UINT>(m.wParam), m.timerGeneration)) return;
  m.target->Call(m.msg, m.wParam, m.lParam);
}

void Dispatch(const std::shared_ptr<SendRequest>& r) { r->Complete(r->target->Call(r->msg, r->wParam, r->lParam)); }

bool Enqueue(const std::shared_ptr<WindowCore>& target, PostedMessage message) {
  auto& loop = *target->loop;
  std::unique_lock lock(loop.mutex);
  // The message is dropped and false returned once the loop has ended or the window is destroyed.
  if (loop.ended || !target->alive.load()) return false;
  loop.posted.push_back(std::move(message));
  loop.Notify(lock);
  return true;
}

void PostTimerExpiry(const std::weak_ptr<WindowCore>& weak, UINT id, std::uint64_t generation) {
  // The weak pointer makes an expiry after the window's core is gone do nothing.
  if (auto target = weak.lock()) Enqueue(target, PostedMessage{target, kWmTimer, id, 0, generation});
}

}  // namespace detail

using detail::LoopCore;
using detail::PostedMessage;
using detail::SendRequest;
using detail::WindowCore;

// ---- WindowHandle ----

bool WindowHandle::Post(UINT msg, WPARAM wParam, LPARAM lParam) const {
  if (!core_) return false;
  return detail::Enqueue(core_, PostedMessage{core_, msg, wParam, lParam, 0});
}

LRESULT WindowHandle::Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
  if (!core_ || !core_->alive.load()) return 0;
  auto& targetLoop = *core_->loop;
  // On the loop's own thread the handler is called directly, which skips the queue and any wait.
  if (targetLoop.owner == std::this_thread::get_id()) return core_->Call(msg, wParam, lParam);

  auto request = std::make_shared<SendRequest>();
  request->target = core_;
  request->msg = msg;
  request->wParam = wParam;
  request->lParam = lParam;
  // A sender running a loop waits on that loop's lock and condition, so it can serve sends
  // addressed to it meanwhile. Two loops sending to each other therefore do not deadlock.
  if (auto* own = detail::t_currentLoop) request->senderLoop = own->core_;
  {
    std::unique_lock lock(targetLoop.mutex);
    // An ended loop answers 0 without queueing the request.
    if (targetLoop.ended) return 0;
    targetLoop.sent.push_back(request);
    targetLoop.Notify(lock);
  }

  if (auto own = request->senderLoop) {
    // Wait, handling what other threads send to this thread meanwhile.
    std::unique_lock lock(own->mutex);
    // While waiting, only incoming sends are served; posted messages wait for the loop.
    while (!request->done) {
      if (!own->sent.empty()) {
        auto incoming = own->sent.front();
        own->sent.pop_front();
        lock.unlock();
        detail::Dispatch(incoming);
        lock.lock();
      } else {
        own->wakeup.wait(lock);
      }
    }
    return request->result;
  }
  // A thread without a loop simply blocks on the request's own condition.
  std::unique_lock lock(request->ownMutex);
  request->ownWakeup.wait(lock, [&] { return request->done; });
  return request->result;
}

bool WindowHandle::IsAlive() const { return core_ && core_->alive.load(); }

// ---- MessageLoop ----

MessageLoop::MessageLoop() : core_(std::make_shared<LoopCore>()) { detail::t_currentLoop = this; }

// Marks the loop ended, drops posted messages and answers every pending send with 0 outside the
// lock, so that their senders wake.
MessageLoop::~MessageLoop() {
  std::deque<std::shared_ptr<SendRequest>> unanswered;
  {
    std::lock_guard lock(core_->mutex);
    core_->ended = true;
    core_->posted.clear();
    unanswered.swap(core_->sent);
  }
  for (auto& r : unanswered) r->Complete(0);
  // The pointer is cleared only when it still names this loop, because the constructor makes the
  // newest loop on a thread the current one.
  if (detail::t_currentLoop == this) detail::t_currentLoop = nullptr;
}

MessageLoop* MessageLoop::Current() { return detail::t_currentLoop; }

void MessageLoop::SetWakeHandler(std::function<void()> wake) {
  std::lock_guard lock(core_->mutex);
  core_->wake = std::move(wake);
}

void MessageLoop::Quit(int code) {
  std::unique_lock lock(core_->mutex);
  core_->quitRequested = true;
  core_->quitCode = code;
  core_->Notify(lock);
}

int MessageLoop::Run() {
  auto& loop = *core_;
  std::unique_lock lock(loop.mutex);
  for (;;) {
    // Sends go first, then a quit, then posts. The quit flag is reset so that Run can be called
    // again.
    if (!loop.sent.empty()) {
      auto request = loop.sent.front();
      loop.sent.pop_front();
      lock.unlock();
      detail::Dispatch(request);
      lock.lock();
    } else if (loop.quitRequested) {
      loop.quitRequested = false;
      return loop.quitCode;
    } else if (!loop.posted.empty()) {
      auto message = std::move(loop.posted.front());
      loop.posted.pop_front();
      lock.unlock();
      detail::Dispatch(message);
      lock.lock();
    } else {
      loop.wakeup.wait(lock);
    }
  }
}

int MessageLoop::DispatchPending() {
  auto& loop = *core_;
  int handled = 0;
  std::unique_lock lock(loop.mutex);
  // Only what is queued now: messages that handlers queue meanwhile wait for the next pump.
  std::size_t postedNow = loop.posted.size();
  for (;;) {
    if (!loop.sent.empty()) {
      auto request = loop.sent.front();
      loop.sent.pop_front();
      lock.unlock();
      detail::Dispatch(request);
    } else if (postedNow > 0 && !loop.posted.empty()) {
      --postedNow;
      auto message = std::move(loop.posted.front());
      loop.posted.pop_front();
      lock.unlock();
      detail::Dispatch(message);
    } else {
      return handled;
    }
    // Sends and posts both count toward the number returned.
    ++handled;
    lock.lock();
  }
}

// ---- MessageWindow ----

MessageWindow::MessageWindow(MessageLoop& loop, Handler handler) : core_(std::make_shared<WindowCore>()) {
  core_->loop = loop.core_;
  core_->handler = std::move(handler);
}

MessageWindow::~MessageWindow() { Destroy(); }

void MessageWindow::Destroy() {
  // Messages still queued reach Call, which returns 0 from now on. Clearing the timers voids their
  // expiries.
  core_->alive.store(false);
  std::lock_guard lock(core_->timerMutex);
  core_->armedTimers.clear();
}

// Arms a single expiry after periodMs scaled by the clock's time scale; the expiry disarms the
// timer. Rearming an id replaces its generation, and a destroyed window arms nothing.
void MessageWindow::SetTimer(UINT id, std::uint32_t periodMs) {
  std::uint64_t generation;
  {
    std::lock_guard lock(core_->timerMutex);
    if (!core_->alive.load()) return;
    generation = core_->nextGeneration++;
    core_->armedTimers[id] = generation;
  }
  std::weak_ptr<WindowCore> weak = core_;
  detail::TimerService::Instance().Schedule(Clock::Now() + Clock::Scaled(std::chrono::milliseconds(periodMs)),
                                           [weak, id, generation] { detail::PostTimerExpiry(weak, id, generation); });
}

void MessageWindow::KillTimer(UINT id) {
  std::lock_guard lock(core_->timerMutex);
  // An expiry already scheduled then finds no arming and is dropped.
  core_->armedTimers.erase(id);
}

bool MessageWindow::IsTimerArmed(UINT id) const {
  std::lock_guard lock(core_->timerMutex);
  return core_->armedTimers.count(id) != 0;
}

}  // namespace platform
