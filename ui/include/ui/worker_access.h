#pragma once
// The dialog's reach into the upgrade thread: the worker's window, where every request goes
// as a message, and the wait for the thread's end.
#include "platform/message_window.h"

namespace ui {

class WorkerAccess {
 public:
  virtual ~WorkerAccess() = default;

  // The worker's window; not alive before the worker is ready or after it has closed.
  virtual platform::WindowHandle Window() const = 0;
  // Waits without time limit until the upgrade thread has ended.
  virtual void WaitForThreadEnd() = 0;
};

}  // namespace ui
