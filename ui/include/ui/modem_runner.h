#pragma once
// The thread the modem link works on, so that the dialog's thread never waits for the
// handset: jobs run there one after another, and what they hand back runs on the dialog's
// thread when it handles the posted message.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/message_window.h"

namespace ui {

class ModemRunner {
 public:
  // `dialog` receives `message` whenever calls are waiting for it.
  ModemRunner(platform::WindowHandle dialog, platform::UINT message);
  // Waits for the running job (stop the link first so that it ends soon); queued jobs and
  // calls are dropped.
  ~ModemRunner();
  ModemRunner(const ModemRunner&) = delete;
  ModemRunner& operator=(const ModemRunner&) = delete;

  // Queues `job` for the modem thread.
  void Run(std::function<void()> job);
  // From any thread: `call` runs on the dialog's thread.
  void ToDialog(std::function<void()> call);
  // On the dialog's thread, for the posted message: runs the waiting calls in order.
  void RunDialogCalls();

 private:
  void Loop();

  platform::WindowHandle dialog_;
  platform::UINT message_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::deque<std::function<void()>> calls_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace ui
