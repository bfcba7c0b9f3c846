// The session's order: the upgrade thread's worker may be waiting in a send to the dialog
// when the front end goes; tearing the session down must end that thread, not wait for it.
#include "ui/upgrade_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "controller_fixture.h"
#include "recording_dialog.h"

namespace {

class ReadyView : public test::RecordingView {
 public:
  void WorkerReady() override { ready = true; }
  bool ready = false;
};

class UpgradeSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::Clock::SetTimeScale(0.01); }
  void TearDown() override { platform::Clock::SetTimeScale(1.0); }

  std::unique_ptr<ui::UpgradeSession> MakeSession() {
    return std::make_unique<ui::UpgradeSession>(
        view, ui::UpgradeSession::Services{std::make_shared<platform::MemoryProfile>(),
                                           std::make_shared<platform::RegFileProvider>("no-such-file.reg"), nullptr, {}});
  }
  // Pumps the dialog's loop until `done` holds; false after ten seconds.
  static bool PumpUntil(ui::UpgradeSession& session, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      session.Loop().DispatchPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  ReadyView view;
  std::shared_ptr<test::MemoryLogWindow> logWindow = std::make_shared<test::MemoryLogWindow>();
};

TEST_F(UpgradeSessionTest, TearDownEndsAWorkerThatWaitsInASendToTheDialog) {
  auto session = MakeSession();
  ASSERT_TRUE(session->Start(logWindow));
  ASSERT_TRUE(PumpUntil(*session, [&] { return view.ready; }));
  // The worker asks the dialog for the port setup with a send, which nobody pumps.
  std::atomic<bool> asked{false};
  session->Loop().SetWakeHandler([&] { asked = true; });
  session->Controller().OnCommand(ui::command::kPortSetup);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!asked && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(asked) << "the worker never asked the dialog";
  session.reset();  // returns: the worker was answered 0 and its thread has ended
  EXPECT_FALSE(logWindow->Has("baud rate selected"));
}

TEST_F(UpgradeSessionTest, TearDownRightAfterTheStartEndsTheThread) {
  auto session = MakeSession();
  session->Start(logWindow);
  session.reset();  // the worker may not be made yet: it is awaited, then closed
}

TEST_F(UpgradeSessionTest, ExitEndsTheDialogAfterTheThread) {
  auto session = MakeSession();
  ASSERT_TRUE(session->Start(logWindow));
  ASSERT_TRUE(PumpUntil(*session, [&] { return view.ready; }));
  session->Controller().OnCommand(ui::command::kExit);
  ASSERT_TRUE(PumpUntil(*session, [&] { return view.ended; }));
  EXPECT_FALSE(session->WorkerWindow());
}

}  // namespace
