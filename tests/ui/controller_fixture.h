/*
 * Drives the real MainDialogController on a MessageLoop owned by the test. RecordingView stands in
 * for the dialog's controls, and RecordingWorker is a message window on the same loop. Anything
 * posted is delivered only when the test pumps, so tests call Init, act on the controller or post
 * worker messages, pump, and then inspect the recorded fields. The members are declared so that
 * the loop, view, worker and profile are built before the controller that takes them, and outlive
 * it.
 */
#pragma once
// The controller on the test thread's loop, with a view that records what it is asked to
// show and a worker window (on the same loop) that records what the dialog posts to it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/message_window.h"
#include "platform/profile.h"
#include "res/messages.h"
#include "ui/dialog_view.h"
#include "ui/transfer_progress_text.h"
#include "ui/main_dialog_controller.h"
#include "ui/worker_access.h"

namespace test {

// One message as the worker's window received it.
struct Posted {
  platform::UINT message;
  platform::WPARAM wParam;
  platform::LPARAM lParam;
};

// Each setter keeps the latest value in a map or field. Lists such as statusTexts, positions,
// boxes and questions keep the whole history. Answers to questions come from answerYes, answerOk
// and answerUpgrade.
class RecordingView : public ui::DialogView {
 public:
  void EnableControl(ui::Control c, bool enable) override { enabled[c] = enable; }
  void ShowControl(ui::Control c, bool show) override { shown[c] = show; }
  void SetCheck(ui::Control c, bool on) override { checked[c] = on; }
  // A control that was never set counts as unchecked. IsEnabled below treats never-enabled
  // controls the same way.
  bool IsChecked(ui::Control c) const override {
    auto it = checked.find(c);
    return it != checked.end() && it->second;
  }
  std::string PathText() const override { return path; }
  void SetPathText(const std::string& p) override { path = p; }
  void SetCaption(const std::string& c) override { caption = c; }
  void SetStatusText(const std::string& t) override { statusTexts.push_back(t); }
  void SetProgressRange(int lower, int upper, bool wide) override { range = {lower, upper, wide}; }
  void SetProgressPos(int p) override { positions.push_back(p); }
  // Transfer figures and detail lines share transferLine, so it holds whichever came last.
  void SetTransferProgress(const msg::TransferProgress& figures) override {
    transferLine = ui::TransferProgressText(figures);
  }
  void SetDetailLine(const std::string& line) override { transferLine = line; }
  void ShowBox(const ui::MessageBox& box) override { boxes.push_back(box); }
  bool AskYesNo(const ui::MessageBox& box) override {
    questions.push_back(box);
    return answerYes;
  }
  // OK/Cancel boxes go into `boxes`, not `questions`. This is why the start-up battery warning is
  // counted in boxes.
  bool ConfirmOkCancel(const ui::MessageBox& box) override {
    boxes.push_back(box);
    return answerOk;
  }
  bool AskUpgradeAnother(res::TextId) override {
    ++upgradeAnotherAsked;
    // Snapshot of the line under the bar at the moment the question is asked.
    lineAtQuestion = transferLine;
    return answerUpgrade;
  }
  bool ChooseFirmwareFile(const std::string&, std::string& chosen) override {
    // An empty fileToChoose stands for the user cancelling the file dialog.
    if (!fileToChoose) return false;
    chosen = *fileToChoose;
    return true;
  }
  // Always answers OK with the same port and baud.
  bool RunPortSetup(msg::PortChoice& choice) override {
    choice = {"ttyUSB3", 115200};
    return true;
  }
  void ShowAbout() override { ++aboutShown; }
  void EndDialog() override { ended = true; }
  void AttemptEnded(const msg::AttemptEnd& end) override { attemptEnds.push_back(end); }
  void CheckEnded(bool passed, const std::string& text) override { checkEnds.push_back({passed, text}); }

  bool IsEnabled(ui::Control c) const {
    auto it = enabled.find(c);
    return it != enabled.end() && it->second;
  }
  std::string LastStatus() const { return statusTexts.empty() ? std::string() : statusTexts.back(); }

  std::map<ui::Control, bool> enabled, shown, checked;
  std::string path, caption, transferLine;
  std::string lineAtQuestion;  // the line under the bar while the upgrade-another question was up
  std::vector<std::string> statusTexts;
  struct Range {
    int lower, upper;
    bool wide;
  };
  std::optional<Range> range;
  std::vector<int> positions;
  std::vector<ui::MessageBox> boxes, questions;
  std::optional<std::string> fileToChoose;
  bool answerYes = true, answerOk = true, answerUpgrade = true;
  int upgradeAnotherAsked = 0, aboutShown = 0;
  bool ended = false;
  std::vector<msg::AttemptEnd> attemptEnds;
  std::vector<std::pair<bool, std::string>> checkEnds;
};

// Its window lives on the test's loop, so posts to Window() are recorded only when the test pumps.
class RecordingWorker : public ui::WorkerAccess {
 public:
  explicit RecordingWorker(platform::MessageLoop& loop)
      : window_(loop, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
          return Receive(m, w, l);
        }) {}
  platform::WindowHandle Window() const override { return window_.Handle(); }
  void WaitForThreadEnd() override { waitedForThread = true; }

  int Count(platform::UINT message) const {
    int n = 0;
    for (const auto& p : received) n += p.message == message ? 1 : 0;
    return n;
  }
  // Scans from the back, so the most recent message of that kind is returned.
  std::optional<Posted> Last(platform::UINT message) const {
    for (auto it = received.rbegin(); it != received.rend(); ++it)
      if (it->message == message) return *it;
    return std::nullopt;
  }

  std::vector<Posted> received;
  std::vector<std::string> storedPaths;
  bool checkPasses = true;
  res::TextId refusal = res::TextId::PackageUnreadable;  // the failed check's box
  std::string oldBinaryPath;
  int checks = 0;
  bool waitedForThread = false;

 private:
  // Records posts; answers the file path and the file check as a worker would.
  platform::LRESULT Receive(platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
    // File path and check messages are answered here and are not added to `received`, so Count
    // never sees them. The OPEN test reads storedPaths and checks without pumping, so these
    // messages arrive synchronously.
    if (m == msg::WM_USER_FILE_PATH) {
      storedPaths.push_back(msg::FilePath::Decode(w, l).path);
      return 1;
    }
    if (m == msg::WM_USER_CHECK_FILE) {
      const msg::CheckFile& check = msg::CheckFile::Decode(w, l);
      storedPaths.push_back(check.path);
      ++checks;
      *check.result = {checkPasses, oldBinaryPath, checkPasses ? res::TextId::None : refusal};
      return 1;
    }
    // Every other message is only recorded, and 0 is returned.
    received.push_back({m, w, l});
    return 0;
  }

  platform::MessageWindow window_;
};

class ControllerTest : public ::testing::Test {
 protected:
  // The time scale is reset on both sides, so a scale changed by one test cannot slow down or
  // speed up another.
  void SetUp() override { platform::Clock::SetTimeScale(1.0); }
  void TearDown() override { platform::Clock::SetTimeScale(1.0); }

  // Initialises the dialog and delivers the worker's "ready".
  void Init() {
    controller.OnInitDialog();
    // Ready is posted to the controller's own handle, as the worker would post it.
    controller.Handle().Post(msg::WM_USER_WORKER_READY);
    Pump();
  }
  void Pump() {
    // DispatchPending is repeated until it returns 0, so messages posted while others are handled
    // are delivered too.
    while (loop.DispatchPending() > 0) {
    }
  }
  // Runs the loop until `ms` (scaled) have passed, handling timers on the way.
  void PumpFor(std::uint32_t ms) {
    // A probe window with its own timer (id 1) marks the end of the wait. Any timers the
    // controller set fire along the way, and the probe is destroyed on return.
    bool done = false;
    platform::MessageWindow probe(loop, [&](platform::UINT m, platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
      if (m == platform::kWmTimer) done = true;
      return 0;
    });
    probe.SetTimer(1, ms);
    while (!done) {
      Pump();
      // The 1 ms sleep keeps the loop from spinning while the timers are still due.
      platform::Clock::Sleep(std::chrono::milliseconds(1));
    }
    // Delivers anything queued during the pass in which the probe's timer fired.
    Pump();
  }
  platform::LRESULT SendFromWorker(platform::UINT m, platform::WPARAM w = 0, platform::LPARAM l = 0) {
    // Delivered at once through Send, without pumping.
    return controller.Handle().Send(m, w, l);
  }
  void PostFromWorker(platform::UINT m, platform::WPARAM w = 0, platform::LPARAM l = 0) {
    controller.Handle().Post(m, w, l);
    Pump();
  }
  // An upgrade that reaches its download phase and completes; the view answers the
  // upgrade-another question with `answerUpgrade`.
  void CompleteOneUpgrade() {
    // Drops a file, starts, and posts a download-phase range so the dialog is busy. It then sends
    // BTN_ENABLE and posts WM_USER_END with lParam 149.
    controller.OnDropFiles({"/fw/VZM_v2.15.stf"});
    controller.OnStart();
    PostFromWorker(msg::WM_USER_PROG_SETUP, 12, msg::UPGRADE_PART);
    SendFromWorker(msg::WM_USER_BTN_CTRL, msg::BTN_ENABLE, 0);
    PostFromWorker(msg::WM_USER_END, 0, 149);
  }

  platform::MessageLoop loop;
  RecordingView view;
  RecordingWorker worker{loop};
  platform::MemoryProfile profile;
  ui::MainDialogController controller{loop, view, worker, profile};
};

}  // namespace test
