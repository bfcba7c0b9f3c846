// The window's next phone is the older handset that shows up as a USB modem: after a first
// upgrade answered with "&Upgrade", START finds the modem-mode handset, asks before it
// erases, shows the erase and the programming in percent, and colours the bar at the end.
// EXIT asks first only while the flash is changed; a refused version leaves OPEN and START
// usable.
#include <gtest/gtest.h>

#include <wx/stattext.h>

#include <algorithm>

#include "firmware_file.h"
#include "gui_test_support.h"
#include "platform/clock.h"
#include "picture_button.h"
#include "progress_bar.h"
#include "sim_handset.h"
#include "zip_file.h"

namespace test {
namespace {

// This scale speeds up both the process clock and each simulated handset, and each test sets it
// back to 1.0 at its end.
constexpr double kTimeScale = 0.1;
constexpr char kExitQuestion[] = "Do you want to exit the program?";

// rfind at position 0 only tests for a prefix, so the question matches whatever text follows it.
bool IsExitQuestion(const ShownDialog& shown) { return shown.message.rfind(kExitQuestion, 0) == 0; }

TEST(ModemThroughWindowTest, UpgradesAModemHandsetAsTheNextPhone) {
  platform::Clock::SetTimeScale(kTimeScale);
  TempDir dir;
  const auto package = dir.Path() / "VZM_v2.15_package.zip";
  // The old binary is 8 MiB plus 777 bytes, that is 8389385 bytes. Its hash is checked on the
  // modem at the end.
  const auto oldBinary = MakeOldBinary(8 * 1024 * 1024 + 777);
  WriteZip(package, {{"VZM_v2.15_test.stf", MakeImage(200 * 1024)}, {"VZ_1.20_SATVL.bin", oldBinary}});
  const auto registry = dir.Path() / "devices.reg";
  // Both simulated handsets share one registry file. The first serves the first upgrade; the one
  // started with "--modem" serves the next phone.
  SimHandset first(dir.Path(), "handset", registry, kTimeScale);
  SimHandset modem(dir.Path(), "modem", registry, kTimeScale, {"--modem", "--registry-append"});
  ASSERT_TRUE(first.Ready() && modem.Ready());

  // The weak reference turns null once the window is destroyed, so the dialog callback checks it
  // before reading controls.
  wxWeakRef<wxWindow> shownWindow;
  int completions = 0;
  wxColour barAtTheEnd;
  std::string statusAtTheEnd;
  DialogScript script([&](wxDialog&, const ShownDialog& shown) {
    // At the second completion question, which follows the modem upgrade, the bar colour and
    // status are read while the box is still up. The answer wxID_CANCEL stands for "Exit".
    if (shown.kind == "upgrade-another" && ++completions == 2 && shownWindow) {
      wxWindow& client = *shownWindow->GetChildren().front();
      barAtTheEnd = dynamic_cast<ProgressBar*>(client.FindWindow(1007))->GetBarColour();
      statusAtTheEnd = dynamic_cast<wxStaticText*>(client.FindWindow(1010))->GetLabelText().ToStdString();
      Screenshot(*shownWindow, "modem-completed");
      return static_cast<int>(wxID_CANCEL);  // "Exit"
    }
    if (IsExitQuestion(shown)) return static_cast<int>(wxID_NO);  // the upgrade goes on
    // Every other box gets wxID_YES or wxID_OK through AnswerBoxes.
    return AnswerBoxes(shown, wxID_YES, wxID_OK);
  });
  WindowUnderTest window(registry);
  shownWindow = &*window;
  wxWindow& client = *window->GetChildren().front();
  auto* status = dynamic_cast<wxStaticText*>(client.FindWindow(1010));

  // The package path is handed to the controller as a drop would give it.
  window->Controller().OnDropFiles({package.string()});
  window.ClickButton(1011);
  // NextPhone becomes true once the first completion has been answered.
  ASSERT_TRUE(PumpUntil([&] { return window->Controller().NextPhone(); }, std::chrono::seconds(60)))
      << "the first phone was not upgraded; status: " << status->GetLabelText();
  ASSERT_TRUE(first.WaitForEnd(std::chrono::seconds(10)));

  window.ClickButton(1011);
  bool erasingShot = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (window.Gone()) return true;
        // The prefix matches the erase phase at any percentage. The erasingShot flag makes the
        // screenshot and the EXIT click happen only once.
        if (!erasingShot && status->GetLabelText().StartsWith("Erasing current version...    (1/2) ( ")) {
          Screenshot(*window, "modem-erasing");
          erasingShot = true;
          window.ClickButton(1013);  // EXIT while the flash is erased: asked, answered No
        }
        // The wait ends either when the window is gone or when the second completion question has
        // been answered.
        return completions == 2;
      },
      std::chrono::seconds(90)))
      << "no completion; status: " << status->GetLabelText();
  EXPECT_TRUE(erasingShot);
  EXPECT_EQ(statusAtTheEnd, "Upgrade completed");
  EXPECT_EQ(barAtTheEnd, wxColour(50, 106, 197));
  const auto questions = script.ShownOf("message");
  EXPECT_TRUE(std::any_of(questions.begin(), questions.end(), [](const ShownDialog& shown) {
    return shown.message.rfind("Do NOT disconnect the cable while upgrade is in progress.", 0) == 0;
  }));

  // "Exit" after the completion closes the program without the exit question.
  ASSERT_TRUE(PumpUntil([&] { return window.Gone(); }, std::chrono::seconds(20)));
  const auto boxes = script.ShownOf("message");
  // Exactly one exit question may appear in the whole run: the one during the erase.
  EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), IsExitQuestion), 1) << "asked once, during the erase";
  ASSERT_TRUE(modem.WaitForEnd(std::chrono::seconds(30)));
  // The modem's reported image hash must equal the old binary's, so it received exactly that file.
  EXPECT_EQ(modem.Report()["modem"]["image"]["sha256"], Sha256Hex(oldBinary.data(), oldBinary.size()));
  platform::Clock::SetTimeScale(1.0);
}

TEST(ModemThroughWindowTest, ARefusedVersionLeavesOpenAndStartUsable) {
  struct Case {
    const char* name;
    const char* handsetVersion;
    const char* text;
  };
  // Each case gives the modem a version that must be refused, and the box text must match exactly.
  const Case cases[] = {
      {"handset newer than the old binary", "VZ_1.30_SATVL", "The selected SW is lower version!"},
      {"handset of another edition", "VZ_1.10_SATAT", "You cannot download this compay SW!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Clock::SetTimeScale(kTimeScale);
    TempDir dir;
    const auto package = dir.Path() / "VZM_v2.15_package.zip";
    WriteZip(package, {{"VZM_v2.15_test.stf", MakeImage(200 * 1024)}, {"VZ_1.20_SATVL.bin", MakeOldBinary(300 * 1024)}});
    const auto registry = dir.Path() / "devices.reg";
    SimHandset first(dir.Path(), "handset", registry, kTimeScale);
    SimHandset modem(dir.Path(), "modem", registry, kTimeScale,
                     {"--modem", "--registry-append", "--modem-version", c.handsetVersion});
    ASSERT_TRUE(first.Ready() && modem.Ready());
    DialogScript script([](wxDialog&, const ShownDialog& shown) { return AnswerBoxes(shown, wxID_YES, wxID_OK); });
    WindowUnderTest window(registry);
    window->Controller().OnDropFiles({package.string()});
    window.ClickButton(1011);
    ASSERT_TRUE(PumpUntil([&] { return window->Controller().NextPhone(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(first.WaitForEnd(std::chrono::seconds(10)));

    window.ClickButton(1011);
    const auto refused = [&] {
      const auto boxes = script.ShownOf("message");
      return std::any_of(boxes.begin(), boxes.end(), [&](const ShownDialog& shown) { return shown.message == c.text; });
    };
    // The wait needs both the refusal box and the controller back in Idle. On failure, the message
    // lists the state number and every message box shown.
    ASSERT_TRUE(PumpUntil([&] { return refused() && window->Controller().State() == ui::DialogState::Idle; },
                          std::chrono::seconds(60)))
        << "state " << static_cast<int>(window->Controller().State()) << ", boxes: " << [&] {
             std::string all;
             for (const ShownDialog& shown : script.ShownOf("message")) all += "[" + shown.message + "] ";
             return all;
           }();
    PumpPending();
    EXPECT_TRUE(window->Button(1011)->IsEnabled());
    EXPECT_TRUE(window->Button(1012)->IsEnabled());
    // The refusal holds: START asks the handset again, and nothing was written.
    EXPECT_TRUE(window->Controller().NextPhone());
    EXPECT_TRUE(window.ExitAndWait());
    modem.Stop();
    // The modem's report must show no USB download.
    EXPECT_FALSE(modem.Report()["modem"]["usb_download"]);
    platform::Clock::SetTimeScale(1.0);
  }
}

}  // namespace
}  // namespace test
