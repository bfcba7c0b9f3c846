// Development mode in the real window: the key sequence pressed on the keyboard, the log
// window's toggles with the worker's flag, the port setup dialog, and an upgrade on a port
// chosen by hand. A screenshot shows the window in development mode beside the log.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stockitem.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "firmware_file.h"
#include "gui_test_support.h"
#include "main_window_layout.h"
#include "picture_button.h"
#include "platform/clock.h"
#include "port_setup_dialog.h"
#include "sim_handset.h"

namespace test {
namespace {

constexpr char kNormalCaption[] = "Velmora VZ-MINI Upgrader (v1.0)";
constexpr char kDevelopmentCaption[] = "DEVELPEMENT mode enable - v (v1.0)";

class DevelopmentModeTest : public ::testing::Test {
 protected:
  // Answers the port setup dialog with `portSetupAnswer` (the port list's selection left as
  // it is), every other box as usual.
  int Answer(wxDialog& dialog, const ShownDialog& shown) {
    if (auto* setup = dynamic_cast<app::PortSetupDialog*>(&dialog)) {
      ++portSetups_;
      auto* ports = dynamic_cast<wxChoice*>(setup->FindWindow(app::PortSetupDialog::kPortList));
      listed_.clear();
      for (const wxString& port : ports->GetStrings()) listed_.push_back(port.utf8_string());
      selected_ = ports->GetSelection();
      return portSetupAnswer_;
    }
    return AnswerBoxes(shown);
  }

  void Press(const std::vector<int>& steps) {
    for (int step : steps) (*window_)->Controller().OnCommand(step);
  }
  void ToggleDevelopmentMode() {
    Press({ui::command::kKeyStep1, ui::command::kKeyStep2, ui::command::kKeyStep3, ui::command::kKeyStep4});
  }
  // The worker's state, read on its own thread.
  WorkerSnapshot WorkerState() const {
    WorkerSnapshot snapshot;
    (*window_)->WorkerWindow().Send(ReadWorkerSnapshot{&snapshot});
    return snapshot;
  }
  wxWindow* Control(int id) const { return (*window_)->GetChildren().front()->FindWindow(id); }
  app::LogView& Log() const { return (*window_)->Log(); }

  // Everything posted to the worker so far has been handled, and what it posted back too:
  // the worker's port setup request (answered Cancel) comes behind them.
  void WaitForWorker() {
    const int before = portSetups_;
    const int answer = portSetupAnswer_;
    portSetupAnswer_ = wxID_CANCEL;
    (*window_)->Controller().OnCommand(ui::command::kPortSetup);
    ASSERT_TRUE(PumpUntil([&] { return portSetups_ > before; }));
    PumpPending();
    portSetupAnswer_ = answer;
  }

  TempDir dir_;
  DialogScript script_{[this](wxDialog& dialog, const ShownDialog& shown) { return Answer(dialog, shown); }};
  int portSetupAnswer_ = wxID_CANCEL;
  int portSetups_ = 0;
  std::vector<std::string> listed_;
  int selected_ = -1;
  std::filesystem::path registry_ = dir_.Path() / "devices.reg";
  std::unique_ptr<WindowUnderTest> window_;
};

TEST_F(DevelopmentModeTest, KeySequenceOnTheKeyboard) {
  window_ = std::make_unique<WindowUnderTest>(dir_.Path() / "none.reg");
  ASSERT_TRUE(PumpUntil([&] { return (*window_)->WorkerIsReady(); }));
  (*window_)->Raise();
  (*window_)->Button(ui::command::kStart)->SetFocus();
  PumpPending();
  wxUIActionSimulator keys;
  const auto pressSequence = [&](std::chrono::milliseconds pause) {
    for (char key : {'K', 'W', 'B', 'Y'}) {
      keys.Char(key, wxMOD_CONTROL);
      PumpPending();
      if (pause.count() > 0) PumpUntil([] { return false; }, pause);
    }
  };

  // Ctrl+T outside development mode: the worker's segment dump stays off.
  keys.Char('T', wxMOD_CONTROL);
  PumpPending();
  WaitForWorker();
  EXPECT_FALSE(WorkerState().segmentDump);

  // Quickly: development mode, in the dialog and in the worker.
  pressSequence(std::chrono::milliseconds(0));
  EXPECT_EQ((*window_)->Controller().Development(), 1);
  EXPECT_EQ((*window_)->GetTitle(), kDevelopmentCaption);
  for (int id : {1014, 1017, 1020}) EXPECT_TRUE(Control(id)->IsShown()) << id;
  EXPECT_TRUE(Control(1017)->IsEnabled());
  keys.Char('T', wxMOD_CONTROL);
  PumpPending();
  WaitForWorker();
  EXPECT_EQ(WorkerState().devMode, 1);
  EXPECT_TRUE(WorkerState().segmentDump);

  // With pauses longer than 500 ms between the keys: nothing.
  pressSequence(std::chrono::milliseconds(650));
  EXPECT_EQ((*window_)->Controller().Development(), 1);

  // Quickly again: off.
  pressSequence(std::chrono::milliseconds(0));
  EXPECT_EQ((*window_)->Controller().Development(), 0);
  EXPECT_EQ((*window_)->GetTitle(), kNormalCaption);
  for (int id : {1014, 1017, 1020}) EXPECT_FALSE(Control(id)->IsShown()) << id;
  WaitForWorker();
  EXPECT_EQ(WorkerState().devMode, 0);
}

TEST_F(DevelopmentModeTest, LogWindowTogglesWithTheWorkersFlag) {
  window_ = std::make_unique<WindowUnderTest>(dir_.Path() / "none.reg");
  ASSERT_TRUE(PumpUntil([&] { return (*window_)->WorkerIsReady(); }));
  const auto ctrlD = [&] { Press({ui::command::kToggleLogWindow}); };

  // Outside development mode the toggle does nothing.
  ctrlD();
  WaitForWorker();
  EXPECT_FALSE(Log().IsShown());

  ToggleDevelopmentMode();
  ctrlD();
  ASSERT_TRUE(PumpUntil([&] { return Log().IsShown(); }));
  PumpPending();  // the window is mapped before it is hidden again (a late map would show it)
  // The worker's start-up line is there already.
  EXPECT_NE(Log().Text()->GetValue().Find("Initalization"), wxNOT_FOUND);

  // Escape hides it through the worker; the next toggle shows it again.
  Log().Raise();
  Log().Text()->SetFocus();
  PumpPending();
  wxUIActionSimulator keys;
  keys.Char(WXK_ESCAPE);
  ASSERT_TRUE(PumpUntil([&] { return !Log().IsShown(); }));
  ctrlD();
  ASSERT_TRUE(PumpUntil([&] { return Log().IsShown(); }));
  PumpPending();  // the window is mapped before it is hidden again (a late map would show it)

  // "&Exit" the same.
  wxCommandEvent exit(wxEVT_MENU, app::LogView::kExit);
  Log().ProcessWindowEvent(exit);
  ASSERT_TRUE(PumpUntil([&] { return !Log().IsShown(); }));
  ctrlD();
  ASSERT_TRUE(PumpUntil([&] { return Log().IsShown(); }));
  PumpPending();  // the window is mapped before it is hidden again (a late map would show it)

  // The close box hides it without the worker knowing: the worker's flag stays set, so its
  // first toggle only clears the flag and the second shows the window. (The flag is read
  // after a round trip through the worker: a window hidden right after it was shown may be
  // reported shown again by a late map, so its visibility is not the measure here.)
  Log().Close();
  PumpPending();
  EXPECT_FALSE(Log().IsShown());
  WaitForWorker();
  EXPECT_TRUE(WorkerState().logVisible);
  ctrlD();
  WaitForWorker();
  EXPECT_FALSE(WorkerState().logVisible);
  ctrlD();
  ASSERT_TRUE(PumpUntil([&] { return Log().IsShown(); }));
  PumpPending();

  // Leaving development mode does not hide it; the toggle still does, and then does nothing.
  ToggleDevelopmentMode();
  WaitForWorker();
  EXPECT_TRUE(WorkerState().logVisible);
  ctrlD();
  ASSERT_TRUE(PumpUntil([&] { return !Log().IsShown(); }));
  ctrlD();
  WaitForWorker();
  EXPECT_FALSE(WorkerState().logVisible);
}

TEST_F(DevelopmentModeTest, PortSetupHasStockButtonsInTheTemplatesPlacesAndCancelsOnEscapeAndCloseBox) {
  struct Case {
    const char* name;
    bool escape;  // else the close box
  };
  for (const Case c : {Case{"Escape", true}, Case{"close box", false}}) {
    SCOPED_TRACE(c.name);
    app::PortSetupDialog dialog(nullptr, {"ttyS0", "ttyUSB0"});
    EXPECT_TRUE(dialog.HasFlag(wxCLOSE_BOX));
    auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
    auto* cancel = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CANCEL));
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->GetLabel(), wxGetStockLabel(wxID_OK));
    EXPECT_EQ(cancel->GetLabel(), wxGetStockLabel(wxID_CANCEL));
    EXPECT_EQ(ok->GetRect(), app::layout::TemplateToPixels({20, 39, 50, 14}));
    EXPECT_EQ(cancel->GetRect(), app::layout::TemplateToPixels({73, 39, 50, 14}));
    bool cancelled = false;
    cancel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
      cancelled = true;
      event.Skip();
    });
    dialog.Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsShown(); }));
    PumpPending();
    if (c.escape) {
      dialog.Raise();
      ok->SetFocus();
      PumpPending();
      wxUIActionSimulator().Char(WXK_ESCAPE);
    } else {
      dialog.Close();
    }
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsShown(); }));
    EXPECT_TRUE(cancelled);
  }
}

TEST_F(DevelopmentModeTest, PortSetupListsThePortsAndCancelKeepsNothing) {
  SimHandset first(dir_.Path(), "first", registry_, 1.0);
  SimHandset second(dir_.Path(), "second", registry_, 1.0, {"--registry-append"});
  ASSERT_TRUE(first.Ready() && second.Ready());
  window_ = std::make_unique<WindowUnderTest>(registry_);
  ASSERT_TRUE(PumpUntil([&] { return (*window_)->WorkerIsReady(); }));
  ToggleDevelopmentMode();

  portSetupAnswer_ = wxID_CANCEL;
  window_->ClickAt(Control(1014)->GetRect().GetPosition() + wxPoint(5, 5));
  ASSERT_TRUE(PumpUntil([&] { return portSetups_ == 1; }));
  EXPECT_EQ(listed_.size(), 2u);
  EXPECT_EQ(selected_, 0);
  PumpPending();
  EXPECT_EQ((*window_)->GetTitle(), kDevelopmentCaption);

  // Cancel left no port chosen: the next request opens the dialog again; OK takes the
  // first port at 115200 and puts both into the caption.
  portSetupAnswer_ = wxID_OK;
  Press({ui::command::kPortSetup});
  ASSERT_TRUE(PumpUntil([&] { return portSetups_ == 2; }));
  const std::string caption = listed_[0] + " ( 115200bps ) - v(v1.0)";
  ASSERT_TRUE(PumpUntil([&] { return (*window_)->GetTitle() == caption; })) << (*window_)->GetTitle();
  EXPECT_NE(Log().Text()->GetValue().utf8_string().find("[" + listed_[0] + "]port, [115200]baud rate selected\n"),
            std::string::npos);
}

TEST_F(DevelopmentModeTest, UpgradesOnAHandChosenPortWithTheTraceInTheLog) {
  constexpr double kTimeScale = 0.2;
  platform::Clock::SetTimeScale(kTimeScale);
  const auto firmware = dir_.Path() / "VZM_v2.15_test.stf";
  WriteFile(firmware, MakeImage(256 * 1024));
  SimHandset handset(dir_.Path(), "handset", registry_, kTimeScale);
  ASSERT_TRUE(handset.Ready());
  window_ = std::make_unique<WindowUnderTest>(registry_);
  ASSERT_TRUE(PumpUntil([&] { return (*window_)->WorkerIsReady(); }));

  ToggleDevelopmentMode();
  Press({ui::command::kToggleLogWindow});
  ASSERT_TRUE(PumpUntil([&] { return Log().IsShown(); }));
  PumpPending();  // the window is mapped before it is hidden again (a late map would show it)
  portSetupAnswer_ = wxID_OK;
  Press({ui::command::kPortSetup});
  ASSERT_TRUE(PumpUntil([&] { return (*window_)->GetTitle().Contains("115200bps"); }));
  ASSERT_EQ(listed_.size(), 1u);

  (*window_)->Controller().OnDropFiles({firmware.string()});
  window_->ClickButton(ui::command::kStart);
  ASSERT_TRUE(PumpUntil([&] { return !script_.ShownOf("upgrade-another").empty(); }, std::chrono::seconds(60)));
  for (const ShownDialog& shown : script_.ShownOf("message")) EXPECT_EQ(shown.style & wxICON_ERROR, 0) << shown.message;

  // The log window beside the main window, both on the screen, with a Korean line as the
  // system logs some.
  Log().AddLine("\xEA\xB0\x95\xEC\xA0\x9C \xEC\x97\x85\xEA\xB7\xB8\xEB\xA0\x88\xEC\x9D\xB4\xEB\x93\x9C\n", 0, 0);
  Log().Move((*window_)->GetScreenRect().GetRight() + 4, 0);
  PumpPending();
  Screenshot(**window_, "development_mode");
  ScreenshotOfArea(Log(), "development_log");

  const std::string trace = Log().Text()->GetValue().utf8_string();
  EXPECT_NE(trace.find("[" + listed_[0] + "]port, [115200]baud rate selected\n"), std::string::npos);
  EXPECT_NE(trace.find("]T: AT"), std::string::npos);
  EXPECT_NE(trace.find("]R: "), std::string::npos);
  EXPECT_GT(Log().Lines(), 50u);

  ASSERT_TRUE(PumpUntil([&] { return (*window_)->Controller().NextPhone(); }));
  EXPECT_TRUE(window_->ExitAndWait());
  EXPECT_TRUE(handset.WaitForEnd(std::chrono::seconds(10)));
  EXPECT_EQ(handset.Report()["outcome"], "completed");
  platform::Clock::SetTimeScale(1.0);
}

}  // namespace
}  // namespace test
