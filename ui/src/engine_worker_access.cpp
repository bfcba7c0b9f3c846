#include "ui/engine_worker_access.h"

namespace ui {

platform::WindowHandle EngineWorkerAccess::Window() const {
  const CUpgradeWorker* worker = proc_ ? proc_->Worker() : nullptr;
  return worker ? worker->Handle() : platform::WindowHandle();
}

void EngineWorkerAccess::WaitForThreadEnd() {
  if (proc_) proc_->Join();
}

}  // namespace ui
