// START, EXIT, start-up and the development key sequence.
#include <chrono>
#include <vector>

#include "controller_fixture.h"
#include "res/text_table.h"

namespace test {
namespace {

using ui::Control;

// One START attempt: the files dropped, the text typed, the two option boxes, and whether
// WM_USER_START_UPGRADE is expected with which lParam.
struct StartCase {
  const char* name;
  std::vector<std::string> dropped;  // files dropped before START (empty: none)
  std::string typed;                 // text typed into the path edit
  bool forcedBootloader;
  bool downgrade;
  bool expectStart;
  platform::LPARAM expectOptions;
};

// Runs the START test once for each StartCase listed below.
class StartTest : public ControllerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTest, PostsTheOptionsOrWarnsAboutAMissingFile) {
  const StartCase& c = GetParam();
  Init();
  controller.OnDropFiles(c.dropped);
  // An empty `typed` leaves the edit as the drop left it. Otherwise the edit text is overwritten
  // as if typed, without OPEN.
  view.path = c.typed.empty() ? view.path : c.typed;
  view.checked[Control::ForcedBootloader] = c.forcedBootloader;
  view.checked[Control::Downgrade] = c.downgrade;

  controller.OnCommand(ui::command::kStart);
  Pump();

  if (c.expectStart) {
    auto start = worker.Last(msg::WM_USER_START_UPGRADE);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->lParam, c.expectOptions);
    // front() is only reached in cases that expect a start, and each of those drops at least one
    // file. With several files, the stored path is the first one.
    EXPECT_EQ(worker.storedPaths.back(), c.dropped.front());
    EXPECT_EQ(view.boxes.size(), 1u);  // only the battery warning
    // While the upgrade runs, every input that could start, change or reopen it is disabled.
    for (Control ctl : {Control::PortSetup, Control::Start, Control::Open, Control::Path,
                        Control::ForcedBootloader, Control::Downgrade}) {
      EXPECT_FALSE(view.IsEnabled(ctl)) << static_cast<int>(ctl);
    }
    EXPECT_EQ(controller.State(), ui::DialogState::Upgrading);
  } else {
    EXPECT_EQ(worker.Count(msg::WM_USER_START_UPGRADE), 0);
    // The start-up battery warning plus the warning about the missing file. The last box's text id
    // must equal the number 57359.
    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(res::Number(view.boxes.back().textId), 57359u);
    EXPECT_EQ(view.boxes.back().caption, res::LoadText(177));
    EXPECT_EQ(view.boxes.back().icon, ui::BoxIcon::Warning);
    EXPECT_TRUE(view.IsEnabled(Control::Start));
  }
}

// The options lParam is a bit set: forced bootloader is 4 and downgrade is 1, so both give 4 | 1 =
// 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartTest,
    ::testing::Values(
        StartCase{"NoOptions", {"/fw/a.stf"}, "", false, false, true, 0},
        StartCase{"ForcedBootloaderIsBit2", {"/fw/a.stf"}, "", true, false, true, 4},
        StartCase{"DowngradeIsBit0", {"/fw/a.stf"}, "", false, true, true, 1},
        StartCase{"BothOptions", {"/fw/a.stf"}, "", true, true, true, 5},
        StartCase{"FirstOfSeveralDroppedFiles", {"/fw/a.stf", "/fw/b.stf", "/fw/c.stf"}, "", false, false, true, 0},
        StartCase{"NoFile", {}, "", false, false, false, 0},
        // A path typed into the edit without OPEN is replaced by the (empty) stored path.
        StartCase{"TypedPathIsNotTaken", {}, "/fw/typed.stf", false, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One EXIT press: whether the dialog is busy, the answer to the question, and what should follow.
struct ExitCase {
  const char* name;
  bool downloadStarted;  // a progress range of the download phase has arrived
  bool answerYes;
  bool expectQuestion;
  bool expectClose;
};

class ExitTest : public ControllerTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTest, AsksWhileBusyAndClosesTheWorker) {
  const ExitCase& c = GetParam();
  Init();
  // A progress range of the download phase (UPGRADE_PART) is what makes the dialog busy.
  if (c.downloadStarted) PostFromWorker(msg::WM_USER_PROG_SETUP, 100, msg::UPGRADE_PART);
  view.answerYes = c.answerYes;

  controller.OnCommand(ui::command::kExit);
  Pump();

  EXPECT_EQ(view.questions.size(), c.expectQuestion ? 1u : 0u);
  if (c.expectQuestion) {
    EXPECT_EQ(res::Number(view.questions[0].textId), 169u);
    EXPECT_EQ(view.questions[0].caption, "Velmora VZ-MINI Upgrader");
  }
  // Answering No keeps the worker open, so it gets no close message.
  EXPECT_EQ(worker.Count(platform::kWmClose), c.expectClose ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitTest,
                         ::testing::Values(ExitCase{"Idle", false, true, false, true},
                                           ExitCase{"BusyYes", true, true, true, true},
                                           ExitCase{"BusyNo", true, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A progress range of the port search (CHECK_COM_PORT_PART) does not count as busy. A system close
// then closes the worker without asking.
TEST_F(ControllerTest, SearchPhaseDoesNotMakeTheDialogBusy) {
  Init();
  PostFromWorker(msg::WM_USER_PROG_SETUP, 3, msg::CHECK_COM_PORT_PART);
  EXPECT_FALSE(controller.Busy());
  controller.OnSysCommand(ui::command::kSysClose);
  Pump();
  EXPECT_TRUE(view.questions.empty());
  EXPECT_EQ(worker.Count(platform::kWmClose), 1);
}

// With answerUpgrade false, the upgrade-another question is declined. The exit that follows still
// asks question 169 and then closes the worker once.
TEST_F(ControllerTest, ExitChosenAfterCompletionAsksBeforeClosing) {
  Init();
  view.answerUpgrade = false;
  CompleteOneUpgrade();
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(res::Number(view.questions[0].textId), 169u);
  EXPECT_EQ(worker.Count(platform::kWmClose), 1);
}

// Init is not used here, so WM_USER_WORKER_READY has not yet arrived when the dialog closes. The
// close is held until ready is posted, and then it is delivered exactly once.
TEST_F(ControllerTest, CloseRequestedBeforeTheWorkerIsReadyReachesItOnceReady) {
  view.answerOk = false;  // Cancel in the battery warning closes the dialog at once
  EXPECT_FALSE(controller.OnInitDialog());
  Pump();
  EXPECT_EQ(worker.Count(platform::kWmClose), 0);
  PostFromWorker(msg::WM_USER_WORKER_READY);
  EXPECT_EQ(worker.Count(platform::kWmClose), 1);
  EXPECT_TRUE(view.questions.empty());
}

TEST_F(ControllerTest, ThreadEndWaitsForTheThreadAndEndsTheDialog) {
  Init();
  PostFromWorker(msg::WM_USER_THREAD_END);
  EXPECT_TRUE(worker.waitedForThread);
  EXPECT_TRUE(view.ended);
}

// The profile is written before Init, so the dialog starts in development mode. The caption text
// is compared exactly as the controller writes it.
TEST_F(ControllerTest, StartUpFromTheProfile) {
  profile.WriteInt("DEVELOPMENT", "DEV", 1);
  Init();
  EXPECT_EQ(view.caption, "DEVELPEMENT mode enable - v (v1.0)");
  EXPECT_TRUE(view.shown[Control::PortSetup]);
  EXPECT_FALSE(view.shown[Control::ForcedBootloader]);
  EXPECT_TRUE(view.IsEnabled(Control::Start));
  EXPECT_TRUE(view.IsEnabled(Control::Open));
  EXPECT_TRUE(view.IsEnabled(Control::PortSetup));
  EXPECT_FALSE(view.IsEnabled(Control::Path));
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(res::Number(view.boxes[0].textId), 57350u);
  // Only a toggle by the key sequence posts WM_USER_DEV_MODE, as KeySequenceTest checks.
  EXPECT_EQ(worker.Count(msg::WM_USER_DEV_MODE), 0);  // the worker is not told at start-up
}

// The key sequence: `gaps` are the pauses (ms) before the 2nd, 3rd and 4th key.
struct KeyCase {
  // The three pauses in ms, one before each of keys 2 to 4. 0 means no pause.
  const char* name;
  std::vector<std::uint32_t> gaps;
  // Whether development mode should end up turned on.
  bool expectToggle;
};

class KeySequenceTest : public ControllerTest, public ::testing::WithParamInterface<KeyCase> {};

// PumpFor runs the loop, so the controller's timers fire during each pause. Each gap is timed on
// its own: 3 × 300 = 900 ms in all still toggles, while a single 700 ms gap does not.
TEST_P(KeySequenceTest, TogglesOnlyWhenEachStepFollowsWithin500ms) {
  const KeyCase& c = GetParam();
  Init();
  const int keys[] = {ui::command::kKeyStep1, ui::command::kKeyStep2, ui::command::kKeyStep3,
                      ui::command::kKeyStep4};
  controller.OnCommand(keys[0]);
  for (int i = 1; i < 4; ++i) {
    // A zero gap skips pumping, so the next key follows at once.
    if (c.gaps[i - 1] > 0) PumpFor(c.gaps[i - 1]);
    controller.OnCommand(keys[i]);
  }
  Pump();
  EXPECT_EQ(controller.Development(), c.expectToggle ? 1 : 0);
  EXPECT_EQ(worker.Count(msg::WM_USER_DEV_MODE), c.expectToggle ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeySequenceTest,
                         ::testing::Values(KeyCase{"Quick", {0, 0, 0}, true},
                                           // each gap is short though the whole takes longer than 500 ms
                                           KeyCase{"EachStepInTime", {300, 300, 300}, true},
                                           KeyCase{"SlowSecondKey", {700, 0, 0}, false},
                                           KeyCase{"SlowLastKey", {0, 0, 700}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Step 2 comes first and is ignored. Step 1 then starts a new sequence, but step 3 does not follow
// step 2, so nothing toggles.
TEST_F(ControllerTest, KeySequenceOutOfOrderDoesNothing) {
  Init();
  for (int id : {ui::command::kKeyStep2, ui::command::kKeyStep1, ui::command::kKeyStep3, ui::command::kKeyStep4})
    controller.OnCommand(id);
  Pump();
  EXPECT_EQ(controller.Development(), 0);
}

TEST_F(ControllerTest, KeySequenceTogglesDialogAndWorkerTogether) {
  Init();
  auto sequence = [&] {
    for (int id : {ui::command::kKeyStep1, ui::command::kKeyStep2, ui::command::kKeyStep3, ui::command::kKeyStep4})
      controller.OnCommand(id);
    Pump();
  };
  // Outside development mode, Ctrl+T is not passed on to the worker.
  controller.OnCommand(ui::command::kToggleDump);
  Pump();
  EXPECT_EQ(worker.Count(msg::WM_USER_DEV_TOGGLE), 0);  // Ctrl+T outside development mode

  sequence();
  EXPECT_EQ(worker.Last(msg::WM_USER_DEV_MODE)->lParam, msg::DEV_MODE_ON);
  EXPECT_EQ(view.caption, "DEVELPEMENT mode enable - v (v1.0)");
  for (Control ctl : {Control::PortSetup, Control::ForcedBootloader, Control::Downgrade}) EXPECT_TRUE(view.shown[ctl]);
  EXPECT_TRUE(view.IsEnabled(Control::Downgrade));
  // PortSetup is enabled here even though no attempt has yet re-enabled the inputs.
  EXPECT_TRUE(view.IsEnabled(Control::PortSetup));  // usable before any attempt has given the inputs back
  controller.OnCommand(ui::command::kToggleDump);
  Pump();
  EXPECT_EQ(worker.Last(msg::WM_USER_DEV_TOGGLE)->lParam, msg::LOG_TOGGLE_DUMP);

  // Downgrade is checked before the second sequence, which turns the mode off. This shows that
  // turning the mode off clears the check as well as hiding the box.
  view.checked[Control::Downgrade] = true;
  sequence();
  EXPECT_EQ(worker.Last(msg::WM_USER_DEV_MODE)->lParam, msg::DEV_MODE_OFF);
  EXPECT_EQ(view.caption, "Velmora VZ-MINI Upgrader (v1.0)");
  EXPECT_FALSE(view.shown[Control::Downgrade]);
  EXPECT_FALSE(view.IsChecked(Control::Downgrade));

  // The log window toggle is forwarded as a second kind of WM_USER_DEV_TOGGLE.
  controller.OnCommand(ui::command::kToggleLogWindow);
  Pump();
  EXPECT_EQ(worker.Last(msg::WM_USER_DEV_TOGGLE)->lParam, msg::LOG_TOGGLE_WINDOW);
}

// While idle, a file passed on by a second start of the program is handled as a drop. Once the
// download phase has begun, such a file is refused.
TEST_F(ControllerTest, AFileFromASecondStartIsADropWhenIdleAndRefusedDuringAnUpgrade) {
  Init();
  controller.OnFileFromSecondStart("/fw/VZM_v2.15.stf");
  EXPECT_EQ(view.path, "/fw/VZM_v2.15.stf");
  EXPECT_EQ(worker.storedPaths.back(), "/fw/VZM_v2.15.stf");
  EXPECT_EQ(view.LastStatus(), "Ready to Start");
  const std::size_t boxes = view.boxes.size();

  controller.OnStart();
  PostFromWorker(msg::WM_USER_PROG_SETUP, 12, msg::UPGRADE_PART);
  // Snapshot of the check count, to prove that the refused file is never checked.
  const int checks = worker.checks;
  controller.OnFileFromSecondStart("/fw/other.stf");
  EXPECT_EQ(view.path, "/fw/VZM_v2.15.stf");
  EXPECT_EQ(worker.checks, checks);
  ASSERT_EQ(view.boxes.size(), boxes + 1);
  EXPECT_EQ(res::Number(view.boxes.back().textId), 140u);
  // A box shows the text without the padding that the status line adds.
  EXPECT_EQ(view.boxes.back().text, "Upgrade is in progress");  // a box has no status-line padding
  EXPECT_EQ(view.boxes.back().icon, ui::BoxIcon::Warning);
}

// Each OPEN that yields a file stores the path and runs the check. Only a passing check sets
// "Ready to Start" and the path edit.
TEST_F(ControllerTest, OpenStoresThePathAndReportsReadyOnlyWhenTheCheckPasses) {
  Init();
  view.fileToChoose = "/fw/VZM_v2.15.stf";
  worker.checkPasses = false;
  controller.OnCommand(ui::command::kOpen);
  EXPECT_EQ(worker.storedPaths.back(), "/fw/VZM_v2.15.stf");
  EXPECT_EQ(worker.checks, 1);
  // A failed check leaves the status line untouched.
  EXPECT_TRUE(view.statusTexts.empty());

  worker.checkPasses = true;
  controller.OnCommand(ui::command::kOpen);
  EXPECT_EQ(view.LastStatus(), "Ready to Start");
  EXPECT_EQ(view.path, "/fw/VZM_v2.15.stf");

  // After a cancelled file dialog, the check count stays at 2 from the two earlier choices.
  view.fileToChoose.reset();  // the user cancels the file dialog
  controller.OnCommand(ui::command::kOpen);
  EXPECT_EQ(worker.checks, 2);
}

}  // namespace
}  // namespace test
