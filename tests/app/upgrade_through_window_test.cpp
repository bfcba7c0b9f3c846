// A whole upgrade of a simulated handset driven through the window: the file set, START
// pressed with the mouse, the progress moving, the completion answered with "&Upgrade",
// then EXIT. Screenshots of the three main states are kept in the build tree.
#include <gtest/gtest.h>

#include <wx/stattext.h>

#include "firmware_file.h"
#include "gui_test_support.h"
#include "main_window_layout.h"
#include "platform/clock.h"
#include "progress_bar.h"
#include "sim_handset.h"

namespace test {
namespace {

constexpr double kTimeScale = 0.2;

TEST(UpgradeThroughWindowTest, UpgradesASimulatedHandsetFromStartToExit) {
  platform::Clock::SetTimeScale(kTimeScale);
  TempDir dir;
  const auto firmware = dir.Path() / "VZM_v2.15_test.stf";
  WriteFile(firmware, MakeImage(1024 * 1024));  // 16 segments: a download long enough to watch
  const auto registry = dir.Path() / "devices.reg";
  // A line of its own pace, so that the transfer lasts long enough to be seen.
  SimHandset handset(dir.Path(), "handset", registry, kTimeScale, {"--line-rate", "921600"});
  ASSERT_TRUE(handset.Ready());

  wxWeakRef<wxWindow> shownWindow;
  bool completedShot = false;
  DialogScript script([&](wxDialog&, const ShownDialog& shown) {
    if (shown.kind == "upgrade-another" && shownWindow) {
      Screenshot(*shownWindow, "completed");
      completedShot = true;
    }
    return AnswerBoxes(shown, wxID_YES, wxID_OK);
  });
  WindowUnderTest window(registry);
  shownWindow = &*window;
  wxWindow& client = *window->GetChildren().front();
  auto* progress = dynamic_cast<ProgressBar*>(client.FindWindow(1007));
  auto* status = dynamic_cast<wxStaticText*>(client.FindWindow(1010));
  auto* figures = dynamic_cast<wxStaticText*>(client.FindWindow(app::layout::kTransferLineId));
  ASSERT_NE(figures, nullptr);
  EXPECT_FALSE(figures->IsShown()) << "no figures before a transfer";

  // The file, as a drop puts it; START loads it.
  window->Controller().OnDropFiles({firmware.string()});
  Screenshot(*window, "ready");
  window.ClickButton(1011);

  int highest = 0;
  bool upgradingShot = false;
  std::string figuresSeen;
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (window.Gone()) return true;
        if (status->GetLabelText() == "Upgrade is in progress") {
          highest = std::max(highest, progress->GetValue());
          const std::string shown = figures->IsShown() ? figures->GetLabelText().utf8_string() : "";
          // The figures once the rate and the time left are known (two segments in).
          const bool known = shown.find("KiB/s") != std::string::npos && shown.find("\u2014") == std::string::npos;
          if (known && figuresSeen.empty()) figuresSeen = shown;
          if (!upgradingShot && known && progress->GetValue() > 0) {
            Screenshot(*window, "upgrading");
            upgradingShot = true;
          }
        }
        return !script.ShownOf("upgrade-another").empty();
      },
      std::chrono::seconds(60)))
      << "no completion; status: " << status->GetLabelText();
  EXPECT_TRUE(upgradingShot) << "the progress bar never moved during the download";
  EXPECT_NE(figuresSeen.find(" MiB of 0.9 MiB \u00b7 "), std::string::npos) << figuresSeen;
  EXPECT_NE(figuresSeen.find(" left"), std::string::npos) << figuresSeen;
  EXPECT_GT(highest, 0);
  EXPECT_TRUE(completedShot);
  EXPECT_EQ(status->GetLabelText(), "Upgrade has been completed");
  for (const ShownDialog& shown : script.ShownOf("message")) {
    EXPECT_EQ(shown.style & wxICON_ERROR, 0) << shown.message;
  }

  ASSERT_TRUE(PumpUntil([&] { return window->Controller().NextPhone(); }));
  EXPECT_FALSE(window->Controller().Busy());
  EXPECT_TRUE(window.ExitAndWait());
  EXPECT_TRUE(handset.WaitForEnd(std::chrono::seconds(10)));
  EXPECT_EQ(handset.Report()["outcome"], "completed");
  platform::Clock::SetTimeScale(1.0);
}

// With the setting DOWNLOAD/VERIFY=1 the handset's versions are read again after the
// completion: the line under the bar says what was found before the upgrade-another question.
TEST(UpgradeThroughWindowTest, VerifySettingShowsTheCheckUnderTheBar) {
  platform::Clock::SetTimeScale(0.05);
  TempDir dir;
  const auto firmware = dir.Path() / "VZM_v2.15_test.stf";
  WriteFile(firmware, MakeImage(200 * 1024));
  const auto registry = dir.Path() / "devices.reg";
  SimHandset handset(dir.Path(), "handset", registry, 0.05, {"--stay"});
  ASSERT_TRUE(handset.Ready());

  std::string lineAtQuestion;
  wxStaticText* figures = nullptr;
  DialogScript script([&](wxDialog&, const ShownDialog& shown) {
    if (shown.kind == "upgrade-another" && figures != nullptr && figures->IsShown()) {
      lineAtQuestion = figures->GetLabelText().utf8_string();
      Screenshot(*figures->GetParent()->GetParent(), "verified");
    }
    return AnswerBoxes(shown, wxID_YES, wxID_OK);
  });
  WindowUnderTest window(registry, {}, true);
  figures = dynamic_cast<wxStaticText*>(window->GetChildren().front()->FindWindow(app::layout::kTransferLineId));
  ASSERT_NE(figures, nullptr);
  window->Controller().OnDropFiles({firmware.string()});
  window.ClickButton(1011);
  ASSERT_TRUE(PumpUntil([&] { return window.Gone() || !script.ShownOf("upgrade-another").empty(); },
                        std::chrono::seconds(60)));
  EXPECT_EQ(lineAtQuestion.rfind("The handset runs the new firmware: MMI VZM_v2.15_ML_VL_Mar 21 2016 14:05:09, stack ",
                                 0),
            0u)
      << lineAtQuestion;
  EXPECT_TRUE(window.ExitAndWait());
  handset.Stop();
  EXPECT_EQ(handset.Report()["upgrades_completed"], 1);
  platform::Clock::SetTimeScale(1.0);
}

}  // namespace
}  // namespace test
