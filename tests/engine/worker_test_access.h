#pragma once
// The worker's private state, for tests that set up a situation no message leads to. Use it
// only inside WorkerHarness::OnWorker, on the worker's own thread.
#include <string>

#include "engine/upgrade_worker.h"

struct WorkerTestAccess {
  static UpgradeAttemptState& Attempt(CUpgradeWorker& w) { return w; }
  static std::string& PortName(CUpgradeWorker& w) { return w.m_strPortName; }
  static AtState& State(CUpgradeWorker& w) { return w.m_nAtState; }
  static bool& NvRebuild(CUpgradeWorker& w) { return w.m_bNvRebuild; }
  static void DisconnectLeavingButtons(CUpgradeWorker& w) { w.DisconnectLeavingButtons(); }
};
