#include "ui/engine_worker_access.h"

namespace ui {

platform::WindowHandle EngineWorkerAccess::Window() const {
  CUpgradeWorker* worker = Worker();
  return worker ? worker->Handle() : platform::WindowHandle();
}

void EngineWorkerAccess::SetFirmwarePath(const std::string& path) {
  if (CUpgradeWorker* worker = Worker()) worker->m_strFilePath = path;
}

bool EngineWorkerAccess::CheckChosenFile() {
  CUpgradeWorker* worker = Worker();
  return worker != nullptr && worker->check_chosen_file(worker->m_strFilePath);
}

std::string EngineWorkerAccess::OldBinaryPath() const {
  const CUpgradeWorker* worker = Worker();
  return worker != nullptr && worker->m_firmware.m_bOldBinary ? worker->m_firmware.m_strOldBinaryPath : std::string();
}

void EngineWorkerAccess::WaitForThreadEnd() {
  if (proc_) proc_->Join();
}

}  // namespace ui
