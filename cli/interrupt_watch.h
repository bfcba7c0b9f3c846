#pragma once
// Ctrl+C and SIGTERM for the whole process: the signals are blocked in every thread and
// taken by one watching thread, which posts them to a window of the dialog's loop. A second
// signal ends the process at once.
#include <thread>

#include "platform/message_window.h"

namespace cli {

class InterruptWatch {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread (and so in every thread it starts from
  // now on). Call before any thread is started.
  static void BlockSignals();

  // Posts `message` to `target` on the first signal.
  InterruptWatch(platform::WindowHandle target, platform::UINT message);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  std::thread thread_;
};

}  // namespace cli
