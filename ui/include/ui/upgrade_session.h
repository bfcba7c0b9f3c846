#pragma once
// One front end's side of the upgrade: the dialog thread's message loop, the dialog's
// controller showing through the front end's view, the controller's reach into the worker
// and the engine's upgrade thread. Both front ends make them here, in one order, and tear
// them down in one order: the dialog's window goes first (a worker still sending to it gets
// 0 instead of waiting for a dialog nobody pumps), then the upgrade thread is closed and
// joined, then the loop goes. So closing while an upgrade runs ends the worker's thread
// before anything it reaches is gone.
#include <memory>

#include "engine/attempt_report.h"
#include "engine/log_window.h"
#include "engine/upgrade_proc.h"
#include "platform/message_window.h"
#include "platform/profile.h"
#include "platform/registry_provider.h"
#include "protocol/download_transfer.h"
#include "ui/dialog_view.h"
#include "ui/engine_worker_access.h"
#include "ui/main_dialog_controller.h"

namespace ui {

class UpgradeSession {
 public:
  struct Services {
    std::shared_ptr<platform::Profile> profile;            // never null
    std::shared_ptr<platform::RegistryProvider> registry;  // never null
    std::shared_ptr<AttemptReportBox> reports;             // may be null: nobody reads the reports
    protocol::TransferOptions transfer;                    // the encoder of the segments
  };

  // On the dialog's thread; `view` outlives the session. The upgrade thread is not made yet.
  UpgradeSession(DialogView& view, Services services);
  ~UpgradeSession();
  UpgradeSession(const UpgradeSession&) = delete;
  UpgradeSession& operator=(const UpgradeSession&) = delete;

  // The dialog thread's loop: the front end runs it or pumps it.
  platform::MessageLoop& Loop() { return loop_; }
  MainDialogController& Controller() { return *controller_; }

  // Once: makes and starts the upgrade thread, whose worker writes to `logWindow`, then runs
  // the dialog's start-up. The start-up's result: false when the battery warning was
  // cancelled (the dialog then closes itself).
  bool Start(std::shared_ptr<LogWindow> logWindow);

  // The upgrade worker's window: empty before the worker is ready, dead after it has ended.
  platform::WindowHandle WorkerWindow() const { return proc_ ? proc_->WorkerWindow() : platform::WindowHandle(); }

 private:
  Services services_;
  platform::MessageLoop loop_;
  EngineWorkerAccess access_;
  std::unique_ptr<MainDialogController> controller_;
  std::unique_ptr<CUpgradeProc> proc_;
};

}  // namespace ui
