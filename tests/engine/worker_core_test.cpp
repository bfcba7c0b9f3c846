// The worker's own message and timer handling, without a handset.
#include <gtest/gtest.h>

#include "engine/upgrade_proc.h"
#include "platform/clock.h"
#include "worker_harness.h"
#include "worker_test_access.h"

using test::WorkerHarness;

namespace {

std::shared_ptr<platform::RegistryProvider> NoPorts() {
  return std::make_shared<platform::RegFileProvider>("no-such-file.reg");
}

class WorkerCore : public ::testing::Test {
 protected:
  // Sets the platform clock's time scale to 0.01 for every test in this suite, and TearDown puts
  // it back to 1.0. TearDown also runs after a failed expectation, so a failing test does not
  // leave the scale changed for later suites.
  void SetUp() override { platform::Clock::SetTimeScale(0.01); }
  void TearDown() override { platform::Clock::SetTimeScale(1.0); }
};

TEST_F(WorkerCore, ConstructionLogsItsFirstLineAndStartsIdle) {
  WorkerHarness h(NoPorts());
  // Sync returns only once everything already queued to the worker has been handled, so the log
  // read below includes whatever construction left behind. The first line must carry colour 0xFF
  // and kind 3, and the log window must still be hidden.
  h.Sync();
  auto lines = h.logWindow->Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].text, "InitalizationInitalizationInitalizationInitalizationInitalizationInitalization.\r\n");
  EXPECT_EQ(lines[0].colour, 0xFFu);
  EXPECT_EQ(lines[0].kind, 3);
  EXPECT_FALSE(h.logWindow->Visible());
}

TEST_F(WorkerCore, StartOptionsComeFromTheLowByteOnly) {
  struct Case {
    platform::LPARAM bits;
    int allowDowngrade, forceStack, forceBoot;
  };
  // Only the low byte of lParam counts: bit 0 gives allowDowngrade, bit 1 forceStack and bit 2
  // forceBoot. For example, 0x105 has low byte 5 (bits 0 and 2), so allowDowngrade and forceBoot
  // are set. 0x100 has low byte 0 and sets nothing, even though bit 8 is on.
  for (const Case& c : {Case{7, 1, 1, 1}, Case{2, 0, 1, 0}, Case{0x100, 0, 0, 0}, Case{0x105, 1, 0, 1}}) {
    // Each case gets a fresh worker, so options set by one case cannot leak into the next.
    WorkerHarness h(NoPorts());
    h.Post(msg::WM_USER_START_UPGRADE, 0, c.bits);
    const WorkerSnapshot s = h.Snapshot();
    EXPECT_EQ(s.allowDowngrade, c.allowDowngrade != 0) << c.bits;
    EXPECT_EQ(s.forceStack, c.forceStack != 0) << c.bits;
    EXPECT_EQ(s.forceBoot, c.forceBoot != 0) << c.bits;
  }
}

TEST_F(WorkerCore, LogKindsRouteToTheirMessagesAndOthersShowNothing) {
  WorkerHarness h(NoPorts());
  // OnWorker runs these calls on the worker's thread, in order with earlier posts. Kinds 0 and 4
  // must add no line, which leaves the construction line plus kinds 1 to 3.
  h.OnWorker([&] {
    h.Worker().Log("tx", 0x3399, 1);
    h.Worker().Log("rx", 0xFF0000, 2);
    h.Worker().Log("plain", 0, 3);
    h.Worker().Log("kind 0", 0, 0);
    h.Worker().Log("kind 4", 0, 4);
  });
  auto lines = h.logWindow->Lines();
  ASSERT_EQ(lines.size(), 4u);  // the construction line and three more
  EXPECT_EQ(lines[1].text, "tx");
  EXPECT_EQ(lines[1].kind, 1);
  EXPECT_EQ(lines[2].kind, 2);
  EXPECT_EQ(lines[2].colour, 0xFF0000u);
  EXPECT_EQ(lines[3].kind, 3);
}

TEST_F(WorkerCore, DevelopmentTogglesAndMode) {
  struct Step {
    platform::UINT message;
    platform::LPARAM value;
    bool logVisible, segmentDump;
    int devMode;
  };
  // The rows run in order against one worker, so each row's expectations hold only after every
  // earlier row. While development mode is off, the dump toggle is ignored and a window toggle can
  // only hide a shown window. The values 8003 and 7003 match no named constant and must change
  // nothing.
  const std::vector<Step> steps = {
      {msg::WM_USER_DEV_TOGGLE, msg::LOG_TOGGLE_WINDOW, false, false, 0},  // development mode off: nothing
      {msg::WM_USER_DEV_TOGGLE, msg::LOG_TOGGLE_DUMP, false, false, 0},
      {msg::WM_USER_DEV_MODE, msg::DEV_MODE_ON, false, false, 1},
      {msg::WM_USER_DEV_TOGGLE, msg::LOG_TOGGLE_WINDOW, true, false, 1},
      {msg::WM_USER_DEV_TOGGLE, msg::LOG_TOGGLE_DUMP, true, true, 1},
      {msg::WM_USER_DEV_MODE, msg::DEV_MODE_OFF, true, true, 0},
      {msg::WM_USER_DEV_TOGGLE, msg::LOG_TOGGLE_DUMP, true, true, 0},      // unchanged without the mode
      {msg::WM_USER_DEV_TOGGLE, msg::LOG_TOGGLE_WINDOW, false, true, 0},   // shown: hides whatever the mode
      {msg::WM_USER_DEV_MODE, msg::DEV_MODE_ON, false, true, 1},
      {msg::WM_USER_DEV_TOGGLE, msg::LOG_HIDE_WINDOW, false, true, 1},      // hidden already: stays hidden
      {msg::WM_USER_DEV_TOGGLE, msg::LOG_TOGGLE_WINDOW, true, true, 1},
      {msg::WM_USER_DEV_TOGGLE, msg::LOG_HIDE_WINDOW, false, true, 1},
      {msg::WM_USER_DEV_MODE, msg::DEV_MODE_OFF, false, true, 0},
      {msg::WM_USER_DEV_TOGGLE, 8003, false, true, 0},
      {msg::WM_USER_DEV_MODE, 7003, false, true, 0},
  };
  WorkerHarness h(NoPorts());
  // Snapshot syncs before it reads, so each step sees the effect of the message just posted. The
  // worker's flag and the real window visibility must agree at every step.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    h.Post(steps[i].message, 0, steps[i].value);
    const WorkerSnapshot s = h.Snapshot();
    EXPECT_EQ(s.logVisible, steps[i].logVisible) << "step " << i;
    EXPECT_EQ(s.segmentDump, steps[i].segmentDump) << "step " << i;
    EXPECT_EQ(s.devMode, steps[i].devMode) << "step " << i;
    EXPECT_EQ(h.logWindow->Visible(), steps[i].logVisible) << "step " << i;
  }
}

TEST_F(WorkerCore, PortSetupChoiceIsKeptUntilDevelopmentModeGoesOff) {
  WorkerHarness h(NoPorts());
  int dialogs = 0;
  h.dialog.SetAnswer(msg::WM_USER_RUN_PORT_SETUP, [&](platform::WPARAM w, platform::LPARAM) -> platform::LRESULT {
    ++dialogs;
    auto* choice = reinterpret_cast<msg::PortChoice*>(w);
    choice->portName = "ttyUSB3";
    choice->baudRate = 460800;
    return 1;
  });
  h.Post(msg::WM_USER_PORT_SETUP);
  h.Post(msg::WM_USER_PORT_SETUP);  // a second request opens no second dialog
  h.Sync();
  EXPECT_EQ(dialogs, 1);
  const WorkerSnapshot chosen = h.Snapshot();
  EXPECT_TRUE(chosen.userPort);
  EXPECT_EQ(chosen.portName, "ttyUSB3");
  EXPECT_EQ(chosen.baudRate, 460800);
  EXPECT_TRUE(h.logWindow->Has("[ttyUSB3]port, [460800]baud rate selected\n"));
  // Accepting the choice must send exactly one PORT_INFO message to the dialog.
  auto info = h.dialog.Of(msg::WM_USER_PORT_INFO);
  ASSERT_EQ(info.size(), 1u);

  // Turning development mode off drops the chosen port.
  h.Post(msg::WM_USER_DEV_MODE, 0, msg::DEV_MODE_OFF);
  EXPECT_FALSE(h.Snapshot().userPort);

  // Returning 0 cancels the dialog. A second dialog is counted because the earlier choice was
  // cleared, and after a cancel userPort stays false.
  h.dialog.SetAnswer(msg::WM_USER_RUN_PORT_SETUP, [&](platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
    ++dialogs;
    return 0;  // cancel
  });
  h.Post(msg::WM_USER_PORT_SETUP);
  EXPECT_FALSE(h.Snapshot().userPort);
  EXPECT_EQ(dialogs, 2);
}

TEST_F(WorkerCore, IgnoredPortEventAndUnknownTimer) {
  WorkerHarness h(NoPorts());
  h.Sync();
  const auto before = h.logWindow->Lines().size();
  // A port notification with this code, and timers with IDs 3 and 12, must write no log line and
  // send nothing to the dialog.
  h.Post(msg::WM_PORT_NOTIFY, 0x404, 0);
  h.Post(platform::kWmTimer, 3);
  h.Post(platform::kWmTimer, 12);
  h.Sync();
  EXPECT_EQ(h.logWindow->Lines().size(), before);
  EXPECT_TRUE(h.dialog.All().empty());
}

TEST_F(WorkerCore, WaitComRestoreGoesWhereTheFlagsSay) {
  struct Case {
    bool portFixed, startRequested, nvRebuild;
    const char* expectedLine;  // nullptr: nothing but the kill
  };
  const Case cases[] = {
      {true, false, false, "Upgrade procedure fail..\n"},  // connection attempt (retry 9 -> 10: the limit)
      {false, true, false, "com_port_test() - WM_USER_PROG_PROC occur[0]\n"},
      {false, false, false, "com_port_test() - WM_USER_PROG_PROC occur[0]\n"},
      {false, false, true, nullptr},
  };
  // Each case starts from a fresh worker. The retry count of 9 is set in every case but only
  // matters on the fixed-port path.
  for (const Case& c : cases) {
    WorkerHarness h(NoPorts());
    h.OnWorker([&] {
      UpgradeAttemptState& attempt = WorkerTestAccess::Attempt(h.Worker());
      attempt.m_bPortFixed = c.portFixed;
      attempt.m_bStartRequested = c.startRequested;
      attempt.m_nConnectRetry = 9;
      WorkerTestAccess::NvRebuild(h.Worker()) = c.nvRebuild;
    });
    const auto before = h.logWindow->Lines().size();
    h.Post(platform::kWmTimer, timer::IDT_WAIT_COM_RESTORE);
    h.Sync();
    auto lines = h.logWindow->Lines();
    // Whatever path the flags choose, the first new line is the timer-kill line in colour 0x99CC.
    // In the nullptr case, that line must be the only new one.
    ASSERT_GT(lines.size(), before);
    EXPECT_EQ(lines[before].text, "IDT_WAIT_COM_RESTORE timer kill\n");
    EXPECT_EQ(lines[before].colour, 0x99CCu);
    if (c.expectedLine == nullptr) {
      EXPECT_EQ(lines.size(), before + 1);
    } else {
      EXPECT_TRUE(h.logWindow->Has(c.expectedLine)) << c.expectedLine;
    }
  }
}

TEST_F(WorkerCore, DisconnectKillsItsTimersInOrderAndTellsTheDialog) {
  enum class Call { LeavingButtons, Plain, Showing };
  struct Case {
    Call call;
    int reason;  // as the log line and the box name it
    bool sends;
  };
  // All three disconnect entry points kill the same seven timers in the listed order and then log
  // one button line, eight lines in all. The reason differs by entry point:
  // DisconnectLeavingButtons logs -1 and sends nothing to the dialog, Disconnect sends 0, and
  // DisconnectShowing with ConnectionFailed sends 147.
  for (const Case& c : {Case{Call::LeavingButtons, -1, false}, Case{Call::Plain, 0, true}, Case{Call::Showing, 147, true}}) {
    WorkerHarness h(NoPorts());
    h.Sync();
    const auto before = h.logWindow->Lines().size();
    h.OnWorker([&] {
      CUpgradeWorker& w = h.Worker();
      // These flags are set first so the test can check that the disconnect clears both, while the
      // port name survives.
      WorkerTestAccess::Attempt(w).m_bStartRequested = true;
      WorkerTestAccess::Attempt(w).m_bUserPort = true;
      WorkerTestAccess::PortName(w) = "ttyUSB0";
      switch (c.call) {
        case Call::LeavingButtons: WorkerTestAccess::DisconnectLeavingButtons(w); break;
        case Call::Plain: w.Disconnect(); break;
        case Call::Showing: w.DisconnectShowing(res::TextId::ConnectionFailed); break;
      }
    });
    const WorkerSnapshot after = h.Snapshot();
    EXPECT_FALSE(after.startRequested);
    EXPECT_FALSE(after.userPort);
    EXPECT_EQ(after.portName, "ttyUSB0");  // kept for the next phone
    auto lines = h.logWindow->Lines();
    const char* kills[] = {"IDT_BOOT_LOADER_TIMER_TEMP", "IDT_CONNECT_RESPONSE", "IDT_WAIT_COM_RESTORE",
                           "IDT_SETUP_RESPONSE",         "IDT_WRITE_RESPONSE",   "IDT_PORT_SEARCH",
                           "IDT_FINISH_RESPONSE"};
    ASSERT_EQ(lines.size(), before + 8);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(lines[before + i].text, std::string(kills[i]) + " timer kill\n");
    EXPECT_EQ(lines[before + 7].text,
              "Disconnect() : WM_USER_BTN_CTRL BTN_ENABLE occur[" + std::to_string(c.reason) + "]\n");
    auto buttons = h.dialog.Of(msg::WM_USER_BTN_CTRL);
    if (c.sends) {
      ASSERT_EQ(buttons.size(), 1u);
      EXPECT_EQ(buttons[0].wParam, msg::BTN_ENABLE);
      EXPECT_EQ(buttons[0].lParam, c.reason);
    } else {
      EXPECT_TRUE(buttons.empty());
    }
  }
}

TEST_F(WorkerCore, MoreThanTenResetsDuringTheDownloadSwitchFail) {
  WorkerHarness h(NoPorts());
  h.OnWorker([&] {
    WorkerTestAccess::Attempt(h.Worker()).m_bPortFixed = true;
    // The fixed port and the WaitUpapp state put the worker where a comm error counts as a reset
    // during the download switch.
    WorkerTestAccess::State(h.Worker()) = AtState::WaitUpapp;
    WorkerTestAccess::PortName(h.Worker()) = "/dev/no-such-handset";
  });
  // Eleven comm-error notifications are posted. The worker must log exactly ten retry lines and
  // then send a single button message with reason 146.
  for (int reset = 0; reset < 11; ++reset) h.Post(msg::WM_PORT_NOTIFY, msg::WM_PORT_COMM_ERROR, 5);
  // The test waits for the button message itself before the final Sync, so the count below is
  // taken after the last retry has been handled.
  ASSERT_TRUE(h.dialog.WaitForMessage(msg::WM_USER_BTN_CTRL));
  h.Sync();
  const auto buttons = h.dialog.Of(msg::WM_USER_BTN_CTRL);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].lParam, 146);
  int reopenings = 0;
  for (const auto& line : h.logWindow->Lines())
    if (line.text.rfind("mpu_reset detect, retry [", 0) == 0) ++reopenings;
  EXPECT_EQ(reopenings, 10);
}

// A disconnect clears the flag of a window that stays shown: the log window's own hide request
// still hides it, where a toggle would only set the flag again.
TEST_F(WorkerCore, TheLogWindowsHideRequestHidesAWindowWhoseFlagADisconnectCleared) {
  WorkerHarness h(NoPorts());
  h.Post(msg::WM_USER_DEV_MODE, 0, msg::DEV_MODE_ON);
  h.Post(msg::WM_USER_DEV_TOGGLE, 0, msg::LOG_TOGGLE_WINDOW);
  // The disconnect clears the worker's logVisible flag but leaves the window on screen; the two
  // asserts pin that mismatch before the hide request.
  h.OnWorker([&] { WorkerTestAccess::DisconnectLeavingButtons(h.Worker()); });
  ASSERT_FALSE(h.Snapshot().logVisible);
  ASSERT_TRUE(h.logWindow->Visible());

  h.Post(msg::WM_USER_DEV_TOGGLE, 0, msg::LOG_HIDE_WINDOW);
  EXPECT_FALSE(h.Snapshot().logVisible);
  EXPECT_FALSE(h.logWindow->Visible());
  h.Post(msg::WM_USER_DEV_TOGGLE, 0, msg::LOG_TOGGLE_WINDOW);  // the next toggle shows it again
  h.Sync();
  EXPECT_TRUE(h.logWindow->Visible());
}

TEST_F(WorkerCore, ClosingTheWorkerEndsTheThreadAndTellsTheDialog) {
  test::RecordingDialog dialog;
  auto logWindow = std::make_shared<test::MemoryLogWindow>();
  // CUpgradeProc is used directly rather than the harness, because this test ends the worker
  // through kWmClose and must join the proc's own thread.
  CUpgradeProc proc(WorkerServices{dialog.Handle(), logWindow, std::make_shared<platform::MemoryProfile>(), NoPorts(), nullptr, {}});
  proc.Start();
  // The worker window handle is read only after WORKER_READY has reached the dialog, and it must
  // be live at that point.
  ASSERT_TRUE(dialog.WaitForMessage(msg::WM_USER_WORKER_READY));
  const platform::WindowHandle worker = proc.WorkerWindow();
  ASSERT_TRUE(worker);
  worker.Post(platform::kWmClose);
  // After the close, the dialog must receive THREAD_END before Join. Once joined, both the copied
  // handle and the proc's own handle must test false.
  ASSERT_TRUE(dialog.WaitForMessage(msg::WM_USER_THREAD_END));
  proc.Join();
  // A copy kept by another thread goes dead with the worker: nothing reaches a deleted one.
  EXPECT_FALSE(worker);
  EXPECT_FALSE(proc.WorkerWindow());
}

}  // namespace
