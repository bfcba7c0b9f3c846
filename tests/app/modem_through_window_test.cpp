// The window's next phone is the older handset that shows up as a USB modem: after a first
// upgrade answered with "&Upgrade", START finds the modem-mode handset, asks before it
// erases, shows the erase and the programming in percent, and colours the bar at the end.
#include <gtest/gtest.h>

#include <wx/stattext.h>

#include "firmware_file.h"
#include "gui_test_support.h"
#include "platform/clock.h"
#include "progress_bar.h"
#include "sim_handset.h"
#include "zip_file.h"

namespace test {
namespace {

constexpr double kTimeScale = 0.1;

TEST(ModemThroughWindowTest, UpgradesAModemHandsetAsTheNextPhone) {
  platform::Clock::SetTimeScale(kTimeScale);
  TempDir dir;
  const auto package = dir.Path() / "VZM_v2.15_package.zip";
  const auto oldBinary = MakeOldBinary(8 * 1024 * 1024 + 777);
  WriteZip(package, {{"VZM_v2.15_test.stf", MakeImage(200 * 1024)}, {"VZ_1.20_SATVL.bin", oldBinary}});
  const auto registry = dir.Path() / "devices.reg";
  SimHandset first(dir.Path(), "handset", registry, kTimeScale);
  SimHandset modem(dir.Path(), "modem", registry, kTimeScale, {"--modem", "--registry-append"});
  ASSERT_TRUE(first.Ready() && modem.Ready());

  wxWeakRef<wxWindow> shownWindow;
  int completions = 0;
  wxColour barAtTheEnd;
  std::string statusAtTheEnd;
  DialogScript script([&](wxDialog&, const ShownDialog& shown) {
    if (shown.kind == "upgrade-another" && ++completions == 2 && shownWindow) {
      wxWindow& client = *shownWindow->GetChildren().front();
      barAtTheEnd = dynamic_cast<ProgressBar*>(client.FindWindow(1007))->GetBarColour();
      statusAtTheEnd = dynamic_cast<wxStaticText*>(client.FindWindow(1010))->GetLabelText().ToStdString();
      Screenshot(*shownWindow, "modem-completed");
      return static_cast<int>(wxID_CANCEL);  // "Exit"
    }
    return AnswerBoxes(shown, wxID_YES, wxID_OK);
  });
  WindowUnderTest window(registry);
  shownWindow = &*window;
  wxWindow& client = *window->GetChildren().front();
  auto* status = dynamic_cast<wxStaticText*>(client.FindWindow(1010));

  window->Controller().OnDropFiles({package.string()});
  window.ClickButton(1011);
  ASSERT_TRUE(PumpUntil([&] { return window->Controller().NextPhone(); }, std::chrono::seconds(60)))
      << "the first phone was not upgraded; status: " << status->GetLabelText();
  ASSERT_TRUE(first.WaitForEnd(std::chrono::seconds(10)));

  window.ClickButton(1011);
  bool erasingShot = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (window.Gone()) return true;
        if (!erasingShot && status->GetLabelText().StartsWith("Erasing current version...    (1/2) ( ")) {
          Screenshot(*window, "modem-erasing");
          erasingShot = true;
        }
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

  // "Exit" closes the program after the exit question.
  ASSERT_TRUE(PumpUntil([&] { return window.Gone(); }, std::chrono::seconds(20)));
  ASSERT_TRUE(modem.WaitForEnd(std::chrono::seconds(30)));
  EXPECT_EQ(modem.Report()["modem"]["image"]["sha256"], Sha256Hex(oldBinary.data(), oldBinary.size()));
  platform::Clock::SetTimeScale(1.0);
}

}  // namespace
}  // namespace test
