#pragma once
// A thread that owns a MessageLoop and one window, for tests of cross-thread messaging.
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "platform/message_window.h"

namespace test {

class LoopThread {
 public:
  using Handler = platform::MessageWindow::Handler;

  explicit LoopThread(Handler handler) {
    std::promise<void> ready;
    auto readyFuture = ready.get_future();
    thread_ = std::thread([this, handler = std::move(handler), &ready]() mutable {
      platform::MessageLoop loop;
      platform::MessageWindow window(loop, std::move(handler));
      loop_ = &loop;
      window_ = &window;
      handle_ = window.Handle();
      ready.set_value();
      loop.Run();
      window_ = nullptr;
    });
    readyFuture.wait();
  }

  ~LoopThread() {
    loop_->Quit();
    thread_.join();
  }

  platform::WindowHandle Handle() const { return handle_; }
  platform::MessageWindow& Window() { return *window_; }

  // Runs `fn` on the loop's thread and waits for it.
  void RunOnThread(std::function<void()> fn) {
    handle_.Send(kRunMessage, reinterpret_cast<platform::WPARAM>(&fn), 0);
  }

  static constexpr platform::UINT kRunMessage = platform::kWmUser + 0x7FF0;
  // Handlers built with this wrapper understand RunOnThread.
  static Handler WithRun(Handler inner) {
    return [inner = std::move(inner)](platform::UINT m, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
      if (m == kRunMessage) {
        (*reinterpret_cast<std::function<void()>*>(w))();
        return 0;
      }
      return inner(m, w, l);
    };
  }

 private:
  std::thread thread_;
  platform::MessageLoop* loop_ = nullptr;
  platform::MessageWindow* window_ = nullptr;
  platform::WindowHandle handle_;
};

}  // namespace test
