// The dialog's answers to the worker: progress, boxes, status line, caption, the device
// decision and the next-phone flow.
#include <string>

#include "controller_fixture.h"
#include "res/text_table.h"
#include "ui/progress_range.h"

namespace test {
namespace {

using ui::Control;

// One row of the progress-range table: the step count and phase as the worker sends them in wParam
// and lParam, and the range the dialog should set for them.
struct RangeCase {
  std::uintptr_t steps;
  std::intptr_t phase;
  ui::ProgressRange expected;
};

class ProgressRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ProgressRangeTest, FollowsThePhase) {
  EXPECT_EQ(ui::ComputeProgressRange(GetParam().steps, GetParam().phase), GetParam().expected);
}

// In the port-check phase the upper end is six per step less one, kept in 16 bits: 3 gives 17,
// 10922 gives 65531, 10923 gives 65537 which wraps to 1, and 0 gives -1 which wraps to 65535. In
// the upgrade phase the upper end is the step count, and the range turns wide above 32767.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressRangeTest,
    ::testing::Values(RangeCase{3, msg::CHECK_COM_PORT_PART, {0, 17, false}},
                      RangeCase{10923, msg::CHECK_COM_PORT_PART, {0, 1, false}},  // 65537 wraps
                      RangeCase{10922, msg::CHECK_COM_PORT_PART, {0, 65531, false}},
                      RangeCase{0, msg::CHECK_COM_PORT_PART, {0, 65535, false}},
                      RangeCase{32767, msg::UPGRADE_PART, {0, 32767, false}},
                      RangeCase{32768, msg::UPGRADE_PART, {0, 32768, true}},
                      RangeCase{40000, msg::UPGRADE_PART, {0, 40000, true}}));

// The position is first moved to 7 so that the reset to 0 by the setup can be seen. 40000 steps
// exceed 32767, so the range must be wide.
TEST_F(ControllerTest, ProgressSetupResetsThePositionAndMarksTheDownloadBusy) {
  Init();
  PostFromWorker(msg::WM_USER_PROG_PROC, 0, 7);
  PostFromWorker(msg::WM_USER_PROG_SETUP, 40000, msg::UPGRADE_PART);
  ASSERT_TRUE(view.range);
  EXPECT_TRUE(view.range->wide);
  EXPECT_EQ(view.range->upper, 40000);
  EXPECT_EQ(view.positions.back(), 0);
  EXPECT_TRUE(controller.Busy());
}

// Runs every case on one controller, so each case also checks that the controls follow the latest
// message and not an earlier one.
TEST_F(ControllerTest, ButtonControlSwitchesTheInputsAndShowsTheText) {
  struct Case {
    platform::WPARAM enable;
    platform::LPARAM text;
    bool expectEnabled;
    std::uint32_t expectText;  // 0: no box
    ui::BoxIcon icon;
  };
  // In these rows, texts 149 and 150 take the information icon and 151 the error icon. An id
  // missing from the table shows text 168 instead. Every enable value other than BTN_ENABLE
  // disables, as 7 does.
  const Case cases[] = {
      {msg::BTN_DISABLE, 0, false, 0, ui::BoxIcon::Error},
      {msg::BTN_ENABLE, 0, true, 0, ui::BoxIcon::Error},
      {msg::BTN_ENABLE, 151, true, 151, ui::BoxIcon::Error},
      {msg::BTN_ENABLE, 149, true, 149, ui::BoxIcon::Information},
      {msg::BTN_ENABLE, 150, true, 150, ui::BoxIcon::Information},
      {msg::BTN_ENABLE, 99999, true, 168, ui::BoxIcon::Error},  // not in the table
      {7, 0, false, 0, ui::BoxIcon::Error},                       // anything but BTN_ENABLE disables
  };
  Init();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enable << "/" << c.text);
    // The boxes are cleared so that each case counts only its own box.
    view.boxes.clear();
    SendFromWorker(msg::WM_USER_BTN_CTRL, c.enable, c.text);
    // The six input controls switch together, by the same flag.
    for (Control ctl : {Control::PortSetup, Control::Start, Control::Open, Control::Path,
                        Control::ForcedBootloader, Control::Downgrade}) {
      EXPECT_EQ(view.IsEnabled(ctl), c.expectEnabled);
    }
    if (c.expectText == 0) {
      EXPECT_TRUE(view.boxes.empty());
      continue;
    }
    ASSERT_EQ(view.boxes.size(), 1u);
    // The box records the number the text came from, its loaded text, the program's caption and
    // the icon.
    EXPECT_EQ(res::Number(view.boxes[0].textId), c.expectText);
    EXPECT_EQ(view.boxes[0].text, res::LoadText(c.expectText));
    EXPECT_EQ(view.boxes[0].caption, "Velmora VZ-MINI Upgrader");
    EXPECT_EQ(view.boxes[0].icon, c.icon);
  }
}

// The send's result is the answer: 6 when the view says Yes, 7 when it says No. An unknown text
// number, such as 12345, asks with text 168.
TEST_F(ControllerTest, QuestionBoxAnswersSixOrSeven) {
  Init();
  view.answerYes = true;
  EXPECT_EQ(SendFromWorker(msg::WM_USER_ASK_YESNO, 0, 204), 6);
  view.answerYes = false;
  EXPECT_EQ(SendFromWorker(msg::WM_USER_ASK_YESNO, 0, 204), 7);
  EXPECT_EQ(view.questions[0].text, res::LoadText(204));
  EXPECT_EQ(view.questions[0].caption, "Velmora VZ-MINI Upgrader");
  SendFromWorker(msg::WM_USER_ASK_YESNO, 0, 12345);
  EXPECT_EQ(view.questions.back().text, res::LoadText(168));
}

// An unknown id is dropped without showing any text, so the list keeps its single entry. Boxes and
// questions fall back to 168 in the same case.
TEST_F(ControllerTest, StatusLineTakesKnownTextsOnly) {
  Init();
  PostFromWorker(msg::WM_USER_STATIC_LOG_CTRL, 0, 139);
  EXPECT_EQ(view.LastStatus(), res::LoadText(139));
  PostFromWorker(msg::WM_USER_STATIC_LOG_CTRL, 0, 4242);
  EXPECT_EQ(view.statusTexts.size(), 1u);
}

// The port's name and speed travel encoded in one wire message. The caption comes out as "name (
// speed bps ) - v(v1.0)", and the port being known enables START.
TEST_F(ControllerTest, PortInfoSetsTheCaptionAndEnablesStart) {
  Init();
  const msg::PortInfo info{"ttyUSB0", 460800};
  const msg::Wire wire = info.Encode();
  SendFromWorker(wire.message, wire.wParam, wire.lParam);
  EXPECT_EQ(view.caption, "ttyUSB0 ( 460800bps ) - v(v1.0)");
  EXPECT_TRUE(view.IsEnabled(Control::Start));
}

TEST_F(ControllerTest, RequestsForTheGuiSideAreShown) {
  Init();
  msg::PortChoice choice;
  // The worker passes a pointer to its PortChoice. The view's port setup fills it in on the
  // dialog's side, and the send returns 1 for OK.
  EXPECT_EQ(SendFromWorker(msg::WM_USER_RUN_PORT_SETUP, reinterpret_cast<platform::WPARAM>(&choice)), 1);
  EXPECT_EQ(choice.portName, "ttyUSB3");

  // Static storage keeps the pointer valid whenever the posted message is handled.
  static constexpr char kText[] = "SendMessage fail";
  PostFromWorker(msg::WM_USER_SHOW_ERROR_BOX, reinterpret_cast<platform::WPARAM>(kText));
  PostFromWorker(msg::WM_USER_CABLE_LOST_WARNING);
  const std::string info = " <<< Binary Version Information >>>";
  SendFromWorker(msg::WM_USER_SHOW_INFO_BOX, reinterpret_cast<platform::WPARAM>(&info));
  // One box was already recorded before these three, so they sit at indexes 1 to 3.
  ASSERT_EQ(view.boxes.size(), 4u);
  EXPECT_EQ(view.boxes[1].text, "SendMessage fail");
  EXPECT_EQ(view.boxes[2].caption, "Warning");
  EXPECT_EQ(view.boxes[2].text, "Cable connection lost!\n Turn off and on modem and Retry again");
  EXPECT_EQ(view.boxes[3].text, info);
  EXPECT_EQ(view.boxes[3].icon, ui::BoxIcon::Information);
}

// After a completion the question is asked once and the next phone is armed. The dialog is no
// longer busy, and START is enabled again. The worker is not closed: no WM_CLOSE has reached it.
TEST_F(ControllerTest, CompletionWithUpgradeArmsTheNextPhone) {
  Init();
  CompleteOneUpgrade();
  EXPECT_EQ(view.LastStatus(), res::LoadText(141));
  EXPECT_EQ(view.upgradeAnotherAsked, 1);
  EXPECT_TRUE(controller.NextPhone());
  EXPECT_FALSE(controller.Busy());
  EXPECT_TRUE(view.IsEnabled(Control::Start));
  EXPECT_EQ(worker.Count(platform::kWmClose), 0);
}

TEST_F(ControllerTest, NextPhoneStartSearchesHalfASecondLater) {
  // Scales the clock so that the 500 ms next-phone delay passes quickly.
  platform::Clock::SetTimeScale(0.05);
  Init();
  CompleteOneUpgrade();
  const int startsBefore = worker.Count(msg::WM_USER_START_UPGRADE);

  controller.OnCommand(ui::command::kStart);
  EXPECT_FALSE(view.IsEnabled(Control::Start));
  EXPECT_FALSE(view.IsEnabled(Control::Open));
  // Straight after START no rescan has gone out: the search waits for the next-phone timer.
  Pump();
  EXPECT_EQ(worker.Count(msg::WM_USER_RESCAN), 0);
  EXPECT_EQ(controller.State(), ui::DialogState::Searching);

  // Pumping 600 goes past kNextPhoneDelayMs. The search text 202 is then shown and one rescan is
  // posted, with the bar moving from 10 to 100. No new upgrade starts, because that waits for the
  // device count.
  PumpFor(600);
  EXPECT_EQ(view.LastStatus(), res::LoadText(202));
  EXPECT_EQ(worker.Count(msg::WM_USER_RESCAN), 1);
  ASSERT_GE(view.positions.size(), 2u);
  EXPECT_EQ(view.positions[view.positions.size() - 2], 10);
  EXPECT_EQ(view.positions.back(), 100);
  EXPECT_EQ(worker.Count(msg::WM_USER_START_UPGRADE), startsBefore);
}

// For each outcome, the figures are posted first and then the attempt's end. Only a completed
// attempt keeps them on the line.
TEST_F(ControllerTest, TransferFiguresStayOnlyAfterACompletedAttempt) {
  using msg::AttemptOutcome;
  Init();
  for (AttemptOutcome outcome : {AttemptOutcome::Completed, AttemptOutcome::Failed, AttemptOutcome::Stopped}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    const msg::Wire progress = msg::TransferProgress{1 << 20, 2 << 20, 50 * 1024, 21}.Encode();
    PostFromWorker(progress.message, progress.wParam, progress.lParam);
    const std::string figures = view.transferLine;
    ASSERT_FALSE(figures.empty());
    const msg::Wire end = msg::AttemptEnd{outcome, res::TextId::None}.Encode();
    PostFromWorker(end.message, end.wParam, end.lParam);
    EXPECT_EQ(view.transferLine, outcome == AttemptOutcome::Completed ? figures : std::string());
  }
}

// A full first phone, run from a dropped file and START, with end text 149.
TEST_F(ControllerTest, UpgradingAnotherPhoneDropsThePreviousFigures) {
  Init();
  view.answerUpgrade = true;
  controller.OnDropFiles({"/fw/VZM_v2.15.stf"});
  controller.OnStart();
  const msg::Wire progress = msg::TransferProgress{1 << 20, 1 << 20, 50 * 1024, 0}.Encode();
  PostFromWorker(progress.message, progress.wParam, progress.lParam);
  ASSERT_FALSE(view.transferLine.empty());
  const std::string figures = view.transferLine;
  PostFromWorker(msg::WM_USER_END, 0, 149);
  EXPECT_EQ(view.upgradeAnotherAsked, 1);
  // The figures are still on the line while the question is up. Answering it clears them for the
  // next phone.
  EXPECT_EQ(view.lineAtQuestion, figures) << "the completed transfer's figures stay while the question is up";
  EXPECT_EQ(view.transferLine, "");
}

// The check has shown its refusal: the next phone is not started with a file that failed it.
TEST_F(ControllerTest, NextPhoneWhoseFileIsRefusedEndsTheAttemptWithStartAndOpen) {
  Init();
  CompleteOneUpgrade();
  const int startsBefore = worker.Count(msg::WM_USER_START_UPGRADE);
  // From here on, the worker's check of the stored file fails.
  worker.checkPasses = false;

  // One handset is a valid count, so the send returns 1, yet the refused file starts nothing.
  EXPECT_EQ(SendFromWorker(msg::WM_USER_DEVICE_COUNT, 1), 1);
  Pump();

  EXPECT_EQ(worker.Count(msg::WM_USER_START_UPGRADE), startsBefore);
  ASSERT_FALSE(view.attemptEnds.empty());
  EXPECT_EQ(view.attemptEnds.back(), (msg::AttemptEnd{msg::AttemptOutcome::Refused, res::TextId::PackageUnreadable}));
  EXPECT_TRUE(view.IsEnabled(Control::Start));
  EXPECT_TRUE(view.IsEnabled(Control::Open));
  EXPECT_TRUE(controller.NextPhone());  // the next START searches again
}

// One run of the device-count decision: whether a completion has armed the next phone, the count
// sent, the send's expected result, the warning text expected and whether an upgrade should start.
struct DecisionCase {
  const char* name;
  bool nextPhone;
  platform::WPARAM count;
  platform::LRESULT expectResult;
  std::uint32_t expectBox;  // 0: none
  bool expectStart;
};

class DeviceDecisionTest : public ControllerTest, public ::testing::WithParamInterface<DecisionCase> {};

// Counts starts, checks and boxes before the send, so that only what this send causes is compared.
TEST_P(DeviceDecisionTest, AcceptsExactlyOneHandset) {
  const DecisionCase& c = GetParam();
  Init();
  if (c.nextPhone) CompleteOneUpgrade();
  const int startsBefore = worker.Count(msg::WM_USER_START_UPGRADE);
  const int checksBefore = worker.checks;
  const std::size_t boxesBefore = view.boxes.size();

  EXPECT_EQ(SendFromWorker(msg::WM_USER_DEVICE_COUNT, c.count), c.expectResult);
  Pump();

  EXPECT_EQ(worker.Count(msg::WM_USER_START_UPGRADE) - startsBefore, c.expectStart ? 1 : 0);
  EXPECT_EQ(worker.checks - checksBefore, c.expectStart ? 1 : 0);  // the file is checked again
  if (c.expectBox == 0) {
    EXPECT_EQ(view.boxes.size(), boxesBefore);
  } else {
    // A wrong count shows one warning box, with text 177 as its caption.
    ASSERT_EQ(view.boxes.size(), boxesBefore + 1);
    EXPECT_EQ(res::Number(view.boxes.back().textId), c.expectBox);
    EXPECT_EQ(view.boxes.back().icon, ui::BoxIcon::Warning);
    EXPECT_EQ(view.boxes.back().caption, res::LoadText(177));
  }
  // An upgrade started for the next phone disarms the next-phone flow.
  if (c.expectStart) {
    EXPECT_FALSE(controller.NextPhone());
  }
}

// Only a count of exactly one returns 1. A count of 0 warns with 57358, and a count of 2 or 3
// warns with 143. Only the next phone starts an upgrade on its own: the first phone with one
// handset returns 1 but starts nothing.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceDecisionTest,
                         ::testing::Values(DecisionCase{"NextPhoneOne", true, 1, 1, 0, true},
                                           DecisionCase{"NextPhoneNone", true, 0, 0, 57358, false},
                                           DecisionCase{"NextPhoneTwo", true, 2, 0, 143, false},
                                           DecisionCase{"FirstPhoneOne", false, 1, 1, 0, false},
                                           DecisionCase{"FirstPhoneNone", false, 0, 0, 57358, false},
                                           DecisionCase{"FirstPhoneThree", false, 3, 0, 143, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
