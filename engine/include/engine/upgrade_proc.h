#pragma once
// The upgrade thread: runs the worker's message loop from its creation until the worker
// window is closed, then tells the dialog with WM_USER_THREAD_END.
#include <atomic>
#include <mutex>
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

  // The worker's window, the only part of the worker that other threads reach: empty until
  // the thread has made the worker (WM_USER_WORKER_READY), dead once the worker is gone.
  platform::WindowHandle WorkerWindow() const;

 private:
  void Run();
  bool InitInstance(platform::MessageLoop& loop);
  void ExitInstance();

  WorkerServices m_services;
  CUpgradeWorker* m_pMainWnd = nullptr;  // the upgrade thread's own
  mutable std::mutex m_windowLock;
  platform::WindowHandle m_workerWindow;
  std::atomic<bool> m_ended{false};
  std::thread m_thread;
};
