// The window's boxes and small dialogs, answered through the modal-dialog hook: their
// texts, captions and icons, and what each answer leads to.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "about_dialog.h"
#include "firmware_file.h"
#include "gui_test_support.h"
#include "message_boxes.h"
#include "res/messages.h"
#include "upgrade_another_dialog.h"

namespace test {
namespace {

// Mask of the icon bits, so a style is compared on its icon alone.
constexpr long kIcons = wxICON_ERROR | wxICON_WARNING | wxICON_INFORMATION | wxICON_QUESTION;

// The texts of a dialog's static texts, in creation order.
std::vector<std::string> StaticTexts(wxWindow& dialog) {
  // Only direct children are looked at, and GetLabelText gives labels without mnemonic markers.
  std::vector<std::string> texts;
  for (wxWindow* child : dialog.GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text->GetLabelText().utf8_string());
  }
  return texts;
}

// Each answer gets a fresh window, whose first shown dialog must be the battery warning with OK,
// Cancel and a warning icon.
TEST(StartUpTest, BatteryWarningOkKeepsTheWindowCancelEndsItWithoutAsking) {
  TempDir dir;
  for (int answer : {wxID_OK, wxID_CANCEL}) {
    SCOPED_TRACE(answer);
    DialogScript script([answer](wxDialog&, const ShownDialog&) { return answer; });
    WindowUnderTest window(dir.Path() / "none.reg");
    ASSERT_FALSE(script.Shown().empty());
    const ShownDialog& warning = script.Shown()[0];
    EXPECT_EQ(warning.message, "Ensure fully charged battery is used during the upgrade process.");
    EXPECT_EQ(warning.style & (wxOK | wxCANCEL), wxOK | wxCANCEL);
    EXPECT_EQ(warning.style & kIcons, wxICON_WARNING);
    // With OK, the window is still there after pending events. With Cancel, the window closes and
    // no further dialog is shown.
    if (answer == wxID_OK) {
      PumpPending();
      EXPECT_FALSE(window.Gone());
    } else {
      EXPECT_TRUE(PumpUntil([&] { return window.Gone(); }));
      EXPECT_EQ(script.Shown().size(), 1u) << "Cancel asked something more";
    }
  }
}

// Members are built in order: dir_ for the window's registry path, then the answers the script
// reads each time it is asked, then the script itself, so its hook is in place before window_
// shows its start-up warning.
class BoxesTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Read at answer time, so a test can change the answer between steps.
  int yesNo_ = wxID_YES;
  int upgradeAnother_ = wxID_OK;
  DialogScript script_{[this](wxDialog&, const ShownDialog& shown) {
    return AnswerBoxes(shown, yesNo_, upgradeAnother_);
  }};
  WindowUnderTest window_{dir_.Path() / "none.reg"};

  // Sends synchronously to the dialog's controller and returns its result.
  platform::LRESULT SendToDialog(platform::UINT message, platform::WPARAM w, platform::LPARAM l) {
    return window_->Controller().Handle().Send(message, w, l);
  }
};

// Each text id sent with BTN_ENABLE shows one box, and 4242 expects the fallback text. Every box
// must carry the window caption and stay on top.
TEST_F(BoxesTest, WorkerTextsShowInBoxesWithTheirCaptionAndIcon) {
  const struct {
    platform::LPARAM text;
    const char* shown;
    long icon;
  } cases[] = {
      {146, "Upgrade failed.\nPlease reboot your Velmora VZ-MINI and PC.", wxICON_ERROR},
      {149, "Upgrade has been completed!", wxICON_INFORMATION},
      {150, "Bootloader upgrade has been completed!", wxICON_INFORMATION},
      {4242, "Unknown error occurred", wxICON_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SendToDialog(msg::WM_USER_BTN_CTRL, msg::BTN_ENABLE, c.text);
    const ShownDialog& box = script_.Shown().back();
    EXPECT_EQ(box.message, c.shown);
    EXPECT_EQ(box.caption, "Velmora VZ-MINI Upgrader");
    EXPECT_EQ(box.style & kIcons, c.icon);
    EXPECT_TRUE(box.style & wxSTAY_ON_TOP);
  }

  // The question's answer comes back as the message result, mapped to the message layer's yes or
  // no ids.
  for (int answer : {wxID_YES, wxID_NO}) {
    yesNo_ = answer;
    const platform::LRESULT result = SendToDialog(msg::WM_USER_ASK_YESNO, 0, 204);
    EXPECT_EQ(result, answer == wxID_YES ? msg::kIdYes : msg::kIdNo);
    const ShownDialog& question = script_.Shown().back();
    EXPECT_EQ(question.message, "The same version is already on the VZ-MINI.\nDo you want to upgrade it again?");
    EXPECT_EQ(question.style & kIcons, wxICON_QUESTION);
  }
}

TEST_F(BoxesTest, StartWithoutAFileAsksForOne) {
  // The first box shown is the start-up warning, so the prompt for a file is the second.
  window_.ClickButton(1011);
  ASSERT_TRUE(PumpUntil([&] { return script_.Shown().size() == 2; }));
  EXPECT_EQ(script_.Shown()[1].message, "Please select the upgrade File");
  EXPECT_EQ(script_.Shown()[1].style & kIcons, wxICON_WARNING);
}

// The path field's folder must seed the file dialog, and the chosen file must land in the path
// field and make the status read Ready to Start.
TEST_F(BoxesTest, OpenRunsTheFileDialogInThePathsFolderAndTakesTheFile) {
  const auto firmware = dir_.Path() / "VZM_v2.15_test.stf";
  WriteFile(firmware, MakeImage(64 * 1024));
  window_->SetPathText((dir_.Path() / "older.bin").string());
  std::string folder, filter;
  // Boxes keep their usual answers; only the file dialog is steered.
  script_.SetAnswer([&](wxDialog& dialog, const ShownDialog& shown) -> int {
    if (shown.kind != "file") return AnswerBoxes(shown);
    auto& files = dynamic_cast<wxFileDialog&>(dialog);
    folder = files.GetDirectory().utf8_string();
    filter = files.GetWildcard().utf8_string();
    files.SetPath(wxString::FromUTF8(firmware.string()));
    // The GTK file chooser takes a path only once it has read the folder.
    PumpUntil([&] { return files.GetPath() == wxString::FromUTF8(firmware.string()); }, std::chrono::seconds(3));
    return wxID_OK;
  });
  window_.ClickButton(1012);
  ASSERT_TRUE(PumpUntil([&] { return window_->PathText() == firmware.string(); }));
  EXPECT_EQ(folder, dir_.Path().string());
  EXPECT_EQ(filter, app::kFirmwareFileFilter);
  auto* status = dynamic_cast<wxStaticText*>(window_->GetChildren().front()->FindWindow(1010));
  EXPECT_EQ(status->GetLabelText(), "Ready to Start");
}

// Titles and texts are compared exactly, trailing spaces included.
TEST_F(BoxesTest, TheSmallDialogsCarryTheirTexts) {
  app::AboutDialog about(&*window_);
  EXPECT_EQ(about.GetTitle(), "About Velmora VZ-MINI Upgrader ");
  EXPECT_EQ(StaticTexts(about), (std::vector<std::string>{"Velmora VZ-MINI Upgrader Version (v1.0) ",
                                                          "Copyright (C) Velmora. All rights reserved."}));

  app::UpgradeAnotherDialog another(&*window_);
  EXPECT_EQ(another.GetTitle(), "  ");
  EXPECT_EQ(StaticTexts(another), std::vector<std::string>{"You can exit or upgrade another phone now."});
  // The default button must be OK labelled &Upgrade, Escape must map to Cancel, and the Cancel
  // button must read Exit.
  auto* upgrade = dynamic_cast<wxButton*>(another.GetDefaultItem());
  ASSERT_NE(upgrade, nullptr);
  EXPECT_EQ(upgrade->GetLabel(), "&Upgrade");
  EXPECT_EQ(upgrade->GetId(), wxID_OK);
  EXPECT_EQ(another.GetEscapeId(), wxID_CANCEL);
  EXPECT_EQ(dynamic_cast<wxButton*>(another.FindWindow(wxID_CANCEL))->GetLabel(), "Exit");

  // Kept as artefacts, to be looked at.
  for (auto [dialog, name] : {std::pair<wxDialog*, const char*>{&about, "about"}, {&another, "upgrade_another"}}) {
    // Each dialog is shown and waited for until it is on screen before the screenshot is taken.
    dialog->Show();
    PumpUntil([&] { return dialog->IsShownOnScreen(); });
    ScreenshotOfArea(*dialog, name);
    dialog->Hide();
  }
}

TEST_F(BoxesTest, ExitWhileBusyAsksAndNoKeepsTheUpgrade) {
  // A download announces its range: from now on the dialog is busy.
  window_->Controller().Handle().Post(msg::WM_USER_PROG_SETUP, 40, msg::UPGRADE_PART);
  // The setup is posted, not sent, so events are pumped until the controller reports busy.
  ASSERT_TRUE(PumpUntil([&] { return window_->Controller().Busy(); }));

  // Answering No to the exit question keeps the window. The message count of 2 is the start-up
  // warning plus that question.
  yesNo_ = wxID_NO;
  window_->Close();  // the close box and Alt+F4
  PumpPending();
  ASSERT_EQ(script_.ShownOf("message").size(), 2u);
  EXPECT_EQ(script_.Shown().back().message, "Do you want to exit the program?");
  EXPECT_EQ(script_.Shown().back().caption, "Velmora VZ-MINI Upgrader");
  EXPECT_FALSE(window_.Gone());

  // Yes on the second try lets the window exit, after it asks once more.
  yesNo_ = wxID_YES;
  EXPECT_TRUE(window_.ExitAndWait());
  EXPECT_EQ(script_.ShownOf("message").size(), 3u);
}

}  // namespace
}  // namespace test
