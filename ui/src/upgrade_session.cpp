/*
 * Owns the dialog's controller, its message loop and the worker: the controller is built first and
 * handed the registry for modem devices, and Start then builds the worker around the controller's
 * window. Teardown runs in the reverse order.
 */
#include "ui/upgrade_session.h"

#include <utility>

namespace ui {

UpgradeSession::UpgradeSession(DialogView& view, Services services)
    : services_(std::move(services)),
      controller_(std::make_unique<MainDialogController>(loop_, view, access_, *services_.profile)) {
  controller_->UseModemDevices(services_.registry);
}

UpgradeSession::~UpgradeSession() {
  // Sends already queued to the dialog are answered 0 once its window has gone.
  controller_.reset();
  loop_.DispatchPending();
  proc_.reset();
}

bool UpgradeSession::Start(std::shared_ptr<LogWindow> logWindow) {
  proc_ = std::make_unique<CUpgradeProc>(WorkerServices{controller_->Handle(), std::move(logWindow),
                                                        services_.profile, services_.registry, services_.reports,
                                                        services_.transfer});
  access_.Attach(*proc_);
  // The worker is attached and started before the dialog initialises.
  proc_->Start();
  return controller_->OnInitDialog();
}

}  // namespace ui
