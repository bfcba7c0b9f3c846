#pragma once
// Message windows, their loops and their timers: the stand-in for the window messages and
// window timers that the engine is built on.
//
// - A MessageLoop belongs to the thread that created it. Either that thread runs it (Run),
//   or another event loop pumps it (DispatchPending, woken through SetWakeHandler).
// - A MessageWindow is a receiver bound to one loop; its handler runs on the loop's thread,
//   one message at a time, sent messages before posted ones, each queue in arrival order.
// - WindowHandle::Post queues and returns at once. WindowHandle::Send waits for the
//   handler's result; while it waits, the sending thread still handles messages *sent* to
//   its own loop's windows (never posted ones), so two threads sending to each other do
//   not deadlock. A send to the caller's own loop calls the handler directly.
// - Timers are one-shot: SetTimer arms (or restarts) timer `id` of a window; on expiry the
//   loop receives kWmTimer(id) behind the messages already queued, and the timer is
//   disarmed. KillTimer disarms; an expiry already queued is then dropped. Periods pass
//   through Clock.
// - A destroyed window receives nothing more: posts to it are dropped and sends return 0.
//   Sends to a loop that has ended return 0.
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT = std::uint32_t;

inline constexpr UINT kWmClose = 0x0010;
inline constexpr UINT kWmTimer = 0x0113;
inline constexpr UINT kWmUser = 0x0400;

namespace detail {
struct LoopCore;
struct WindowCore;
}  // namespace detail

// A copyable reference to a window that any thread may use.
class WindowHandle {
 public:
  WindowHandle() = default;

  bool Post(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;

  // A typed message (a struct with kMessage, kSent and Encode(), as the worker and the dialog
  // exchange them): posted, or sent, as its kind says.
  template <class M>
    requires(!M::kSent)
  bool Post(const M& message) const {
    const auto wire = message.Encode();
    return Post(wire.message, wire.wParam, wire.lParam);
  }
  template <class M>
    requires(M::kSent)
  LRESULT Send(const M& message) const {
    const auto wire = message.Encode();
    return Send(wire.message, wire.wParam, wire.lParam);
  }

  bool IsAlive() const;
  explicit operator bool() const { return IsAlive(); }
  bool operator==(const WindowHandle& other) const { return core_ == other.core_; }

 private:
  friend class MessageWindow;
  explicit WindowHandle(std::shared_ptr<detail::WindowCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::WindowCore> core_;
};

class MessageLoop {
 public:
  // Binds the loop to the calling thread.
  MessageLoop();
  // Ends the loop: pending sends to it return 0, later posts are dropped.
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Handles messages until Quit; returns the quit code. Call on the owning thread.
  int Run();
  // Asks Run to return after the message being handled; any thread.
  void Quit(int code = 0);
  // Handles everything queued now, without waiting; returns how many messages ran.
  // For a loop pumped from another event loop. Call on the owning thread.
  int DispatchPending();
  // Called, from any thread, whenever a message arrives for this loop. For a loop pumped
  // from another event loop (e.g. the GUI's), so that it can schedule DispatchPending.
  void SetWakeHandler(std::function<void()> wake);

  // The loop bound to the calling thread, or nullptr.
  static MessageLoop* Current();

 private:
  friend class MessageWindow;
  friend class WindowHandle;
  std::shared_ptr<detail::LoopCore> core_;
};

class MessageWindow {
 public:
  using Handler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

  MessageWindow(MessageLoop& loop, Handler handler);
  ~MessageWindow();  // destroys the window: see the header comment
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  WindowHandle Handle() const { return WindowHandle(core_); }
  bool Post(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return Handle().Post(msg, wParam, lParam); }
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const { return Handle().Send(msg, wParam, lParam); }

  // Arms timer `id` for `periodMs` (scaled by Clock); arming an armed timer restarts it.
  void SetTimer(UINT id, std::uint32_t periodMs);
  // Disarms timer `id`; harmless when it is not armed.
  void KillTimer(UINT id);
  bool IsTimerArmed(UINT id) const;

  // Stops delivery to this window now (what the destructor does first).
  void Destroy();

 private:
  std::shared_ptr<detail::WindowCore> core_;
};

}  // namespace platform
