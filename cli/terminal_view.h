#pragma once
// The main dialog shown on a terminal: status texts and captions as lines, the progress as
// a bar, message boxes as lines with their caption (refusals and failures on standard
// error), questions answered from the options or asked on the terminal.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "options.h"
#include "progress_display.h"
#include "station/run_events.h"
#include "ui/dialog_view.h"

namespace cli {

class TerminalView : public ui::DialogView {
 public:
  // What the run does with the dialog's events.
  struct Hooks {
    std::function<void()> workerReady;
    // An attempt has ended, after everything shown for it.
    std::function<void(const msg::AttemptEnd&)> attemptEnded;
    // A completion; the result answers the upgrade-another question.
    std::function<bool()> upgradeAnother;
    std::function<void()> dialogEnded;
    // --verify: the check after a completion has ended.
    std::function<void(bool passed)> checkEnded;
  };

  TerminalView(const Options& options, Hooks hooks, std::FILE* out, std::FILE* err, bool outIsTerminal,
               bool inIsTerminal);

  void EnableControl(ui::Control, bool) override {}
  void ShowControl(ui::Control, bool) override {}
  void SetCheck(ui::Control control, bool checked) override { checks_[control] = checked; }
  bool IsChecked(ui::Control control) const override;
  std::string PathText() const override { return path_; }
  void SetPathText(const std::string& path) override { path_ = path; }
  void SetCaption(const std::string& caption) override;
  void SetStatusText(const std::string& text) override;
  void SetProgressPhase(msg::Phase phase) override { phase_ = phase; }
  void SetProgressRange(int lower, int upper, bool wide) override;
  void SetProgressPos(int position) override;
  void SetTransferProgress(const msg::TransferProgress& figures) override;
  void SetDetailLine(const std::string& line) override { progress_.SetDetail(line); }
  void ShowBox(const ui::MessageBox& box) override;
  bool AskYesNo(const ui::MessageBox& box) override;
  bool ConfirmOkCancel(const ui::MessageBox& box) override;
  bool AskUpgradeAnother(res::TextId completion) override;
  bool ChooseFirmwareFile(const std::string& initialPath, std::string& chosenPath) override;
  bool RunPortSetup(msg::PortChoice& choice) override;
  void ShowAbout() override;
  void WorkerReady() override { hooks_.workerReady(); }
  void AttemptEnded(const msg::AttemptEnd& end) override { hooks_.attemptEnded(end); }
  void EndDialog() override { hooks_.dialogEnded(); }
  void CheckBegan() override { Event(station::CheckBegan{}); }
  void HandsetAnswered() override { Event(station::HandsetFound{}); }
  void CheckEnded(bool passed, const std::string& text) override;

  // While `answerFd` >= 0, the exit question is asked on the terminal and `answerFd` becoming
  // readable answers it with Yes; otherwise it is answered Yes at once.
  void AskExitOnTerminal(int answerFd) { exitAnswerFd_ = answerFd; }
  // --events: the changes also go to `events` as event lines (nullptr: not).
  void StreamEvents(std::FILE* events) { events_ = events; }
  // The text of the last refusal or failure box shown, for the run's result.
  const std::string& LastFailureText() const { return lastFailure_; }

 private:
  void PrintBox(std::FILE* to, const ui::MessageBox& box, const char* suffix);
  // With --events: the event, as a line.
  void Event(const station::RunEvent& event);
  // The box as an event, with the answer given to it when it asked.
  void BoxEvent(const ui::MessageBox& box, bool failure, const char* answer = "");
  // The answer to a yes/no box: from the options, typed on the terminal, or the default.
  bool AnswerYesNo(const ui::MessageBox& box);

  const Options& options_;
  Hooks hooks_;
  std::FILE* out_;
  std::FILE* err_;
  bool inIsTerminal_;
  int exitAnswerFd_ = -1;
  ProgressDisplay progress_;
  std::FILE* events_ = nullptr;
  msg::Phase phase_ = msg::Phase::CheckComPort;
  int progressLower_ = 0;
  int progressUpper_ = 100;
  int progressPos_ = -1;
  std::map<ui::Control, bool> checks_;
  std::string path_;
  std::string caption_;
  std::string status_;
  std::string lastFailure_;
};

}  // namespace cli
