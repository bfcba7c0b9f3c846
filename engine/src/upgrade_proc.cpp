/*
 * Runs the upgrade worker on a thread of its own. Start launches Run, and InitInstance builds the
 * worker and posts the owner dialog its readiness. Then the message loop runs until the worker
 * quits it, and ExitInstance deletes the worker and posts the thread's end. The worker's window
 * handle is shared under m_windowLock, and m_ended tells the destructor that ExitInstance has run.
 */
#include "engine/upgrade_proc.h"

CUpgradeProc::CUpgradeProc(WorkerServices services) : m_services(std::move(services)) {}

CUpgradeProc::~CUpgradeProc() {
  if (!m_thread.joinable()) return;
  // The worker may not exist yet: wait for it (or for the thread's end) before closing it.
  while (!m_ended.load()) {
    if (platform::WindowHandle worker = WorkerWindow()) {
      // Closing the worker quits its loop, so the join below returns.
      worker.Post(platform::kWmClose);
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

platform::WindowHandle CUpgradeProc::WorkerWindow() const {
  std::lock_guard lock(m_windowLock);
  return m_workerWindow;
}

void CUpgradeProc::Run() {
  platform::MessageLoop loop;
  if (InitInstance(loop)) loop.Run();
  ExitInstance();
}

bool CUpgradeProc::InitInstance(platform::MessageLoop& loop) {
  m_pMainWnd = new CUpgradeWorker(loop, m_services);
  {
    std::lock_guard lock(m_windowLock);
    m_workerWindow = m_pMainWnd->Handle();
  }
  m_services.ownerDialog.Post(msg::WM_USER_WORKER_READY);
  return true;
}

void CUpgradeProc::ExitInstance() {
  delete m_pMainWnd;
  m_pMainWnd = nullptr;
  m_ended.store(true);
  m_services.ownerDialog.Post(msg::WM_USER_THREAD_END);
}
