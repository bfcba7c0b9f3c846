#pragma once
// The upgrade thread: runs the worker's message loop from its creation until the worker
// window is closed, then tells the dialog with WM_USER_THREAD_END.
#include <atomic>
#include <thread>

#include "engine/upgrade_worker.h"

class CUpgradeProc {
 public:
  explicit CUpgradeProc(WorkerServices services);
  // Joins the thread if the caller has not (the dialog normally closes the worker first).
  ~CUpgradeProc();
  CUpgradeProc(const CUpgradeProc&) = delete;
  CUpgradeProc& operator=(const CUpgradeProc&) = delete;

  // Starts the thread: it creates the worker and posts WM_USER_WORKER_READY to the dialog.
  void Start();
  // Waits for the end of the thread (after kWmClose to the worker).
  void Join();

  // Valid once WM_USER_WORKER_READY has arrived, until WM_USER_THREAD_END. Other threads use
  // only its Handle(): everything else of the worker belongs to the upgrade thread.
  CUpgradeWorker* Worker() const { return m_pMainWnd.load(); }

 private:
  void Run();
  bool InitInstance(platform::MessageLoop& loop);
  void ExitInstance();

  WorkerServices m_services;
  std::atomic<CUpgradeWorker*> m_pMainWnd{nullptr};
  std::atomic<bool> m_ended{false};
  std::thread m_thread;
};
