/*
 * Hands both requests to proc_; with no proc_, the window is empty and nothing is waited for.
 */
#include "ui/engine_worker_access.h"

namespace ui {

platform::WindowHandle EngineWorkerAccess::Window() const {
  return proc_ ? proc_->WorkerWindow() : platform::WindowHandle();
}

void EngineWorkerAccess::WaitForThreadEnd() {
  if (proc_) proc_->Join();
}

}  // namespace ui
