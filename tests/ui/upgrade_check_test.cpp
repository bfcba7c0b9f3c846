// The check after a completed upgrade as the controller drives it: it starts once the
// attempt's end (with the worker's report) has come, the upgrade-another question and the
// attempt's end wait for it, and EXIT closes the worker only after the check has ended.
#include "controller_fixture.h"
#include "res/text_table.h"
#include "ui/upgrade_check.h"

namespace test {
namespace {

using msg::AttemptOutcome;
using ui::Control;

// Records what Start was given, so that EndCheck can post the done message to the window the
// controller passed in. Finish reports `outcome`, which by default is a failed check.
class FakeCheck : public ui::UpgradeCheck {
 public:
  void Start(const std::string& path, platform::WindowHandle window, platform::UINT message) override {
    firmware = path;
    done = window;
    doneMessage = message;
    ++started;
  }
  void Stop() override { stopped = true; }
  Outcome Finish() override { return outcome; }
  std::string WaitingText() const override { return "waiting for the handset"; }

  std::string firmware;
  platform::WindowHandle done;
  platform::UINT doneMessage = 0;
  int started = 0;
  bool stopped = false;
  Outcome outcome{false, "The handset did not come back"};
};

class UpgradeCheckTest : public ControllerTest {
 protected:
  // The check is attached before Init, and the upgrade is completed in SetUp, so every test begins
  // with the check pending.
  void SetUp() override {
    ControllerTest::SetUp();
    controller.CheckAfterUpgrade(&check);
    Init();
    CompleteOneUpgrade();
  }
  // The worker's end of a completed attempt, with lParam 149. Only after it does the controller
  // start the check.
  void EndAttempt() { PostFromWorker(msg::WM_USER_ATTEMPT_END, static_cast<platform::WPARAM>(AttemptOutcome::Completed), 149); }
  void EndCheck() {
    // Posts the message that a finished check would post.
    check.done.Post(check.doneMessage);
    Pump();
  }
  FakeCheck check;
};

// The question and the attempt's end are both held until the check has ended. The question then
// shows the check's text under the bar.
TEST_F(UpgradeCheckTest, TheQuestionAndTheAttemptsEndWaitForTheCheck) {
  EXPECT_EQ(view.LastStatus(), res::LoadText(141));
  EXPECT_EQ(view.transferLine, "waiting for the handset");
  EXPECT_EQ(check.started, 0) << "the port is known once the attempt's end has come";
  EndAttempt();
  EXPECT_EQ(check.started, 1);
  EXPECT_EQ(check.firmware, "/fw/VZM_v2.15.stf");
  EXPECT_EQ(view.upgradeAnotherAsked, 0);
  EXPECT_TRUE(view.attemptEnds.empty());
  EXPECT_FALSE(view.IsEnabled(Control::Start)) << "no START while the check has the port";

  EndCheck();
  ASSERT_EQ(view.checkEnds.size(), 1u);
  EXPECT_FALSE(view.checkEnds[0].first);
  EXPECT_EQ(view.upgradeAnotherAsked, 1);
  EXPECT_EQ(view.lineAtQuestion, "The handset did not come back");
  ASSERT_EQ(view.attemptEnds.size(), 1u) << "after the question, as every end comes";
  EXPECT_EQ(view.attemptEnds[0].outcome, AttemptOutcome::Completed);
  EXPECT_TRUE(controller.NextPhone());
  EXPECT_TRUE(view.IsEnabled(Control::Start));
}

// EXIT stops the check, but the worker is not closed until the check reports its end. After that,
// no check result or question is shown.
TEST_F(UpgradeCheckTest, ExitDuringTheCheckClosesTheWorkerOnceTheCheckHasEnded) {
  EndAttempt();
  controller.OnExit();
  Pump();
  EXPECT_TRUE(check.stopped);
  EXPECT_EQ(worker.Count(platform::kWmClose), 0) << "the check's port is still open";
  EndCheck();
  EXPECT_EQ(worker.Count(platform::kWmClose), 1);
  EXPECT_EQ(view.upgradeAnotherAsked, 0);
  EXPECT_TRUE(view.checkEnds.empty()) << "nothing more is shown on the way out";
  EXPECT_EQ(view.attemptEnds.size(), 1u);
}

}  // namespace
}  // namespace test
