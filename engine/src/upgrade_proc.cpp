#include "engine/upgrade_proc.h"

CUpgradeProc::CUpgradeProc(WorkerServices services) : m_services(std::move(services)) {}

CUpgradeProc::~CUpgradeProc() {
  if (!m_thread.joinable()) return;
  // The worker may not exist yet: wait for it (or for the thread's end) before closing it.
  while (!m_ended.load()) {
    if (auto* worker = Worker()) {
      worker->Handle().Post(platform::kWmClose);
      break;
    }
    std::this_thread::yield();
  }
  m_thread.join();
}

void CUpgradeProc::Start() { m_thread = std::thread([this] { Run(); }); }

void CUpgradeProc::Join() {
  if (m_thread.joinable()) m_thread.join();
}

void CUpgradeProc::Run() {
  platform::MessageLoop loop;
  if (InitInstance(loop)) loop.Run();
  ExitInstance();
}

bool CUpgradeProc::InitInstance(platform::MessageLoop& loop) {
  m_pMainWnd.store(new CUpgradeWorker(loop, m_services));
  m_services.ownerDialog.Post(msg::WM_USER_WORKER_READY);
  return true;
}

void CUpgradeProc::ExitInstance() {
  delete m_pMainWnd.exchange(nullptr);
  m_ended.store(true);
  m_services.ownerDialog.Post(msg::WM_USER_THREAD_END);
}
