#pragma once
// The dialog's reach into the engine's upgrade thread, for every front end that runs one.
#include "engine/upgrade_proc.h"
#include "ui/worker_access.h"

namespace ui {

class EngineWorkerAccess : public WorkerAccess {
 public:
  // The thread is made after the dialog (it needs the dialog's window): attach it then.
  void Attach(CUpgradeProc& proc) { proc_ = &proc; }

  platform::WindowHandle Window() const override;
  void WaitForThreadEnd() override;

 private:
  CUpgradeProc* proc_ = nullptr;
};

}  // namespace ui
