#pragma once
// One run of vzmini-cli: the dialog's controller with a terminal view, the engine's upgrade
// thread, and the steps a user would take in the dialog (choose the file, the development
// keys, the port setup, START, the answers), until the dialog ends.
#include <memory>
#include <optional>
#include <vector>

#include "station/exit_codes.h"
#include "options.h"
#include "platform/interrupt_watch.h"
#include "decision_print.h"
#include "station/run_result.h"
#include "platform/message_window.h"
#include "terminal_view.h"
#include "ui/handset_verification.h"
#include "ui/main_dialog_controller.h"
#include "ui/upgrade_session.h"

namespace cli {

class UpgradeRun {
 public:
  explicit UpgradeRun(const Options& options) : options_(options) {}
  // Runs until the dialog has ended; the process's exit status. With --info the versions and
  // the decision are printed at the end, with --json the run's JSON object.
  int Run();

 private:
  int Execute();
  void PrintResult(int exitCode);

  // The run's own requests to itself, on the dialog's loop.
  enum Request : platform::UINT {
    kBegin = platform::kWmUser + 1,
    kPressStart,
    kInterrupt,
    kHangUp,
  };

  platform::LRESULT OnRequest(platform::UINT request);
  void Begin();
  void PressKeySequence();
  // SIGINT or SIGTERM: the dialog's exit; during a download a user at the terminal is asked.
  void OnInterrupt();
  // SIGHUP: a download goes on without the terminal, anything else ends as on SIGTERM.
  void OnHangUp();
  bool UpgradeAnother();
  // The exit status comes from how the attempt ended, as the worker tells it.
  void OnAttemptEnded(const msg::AttemptEnd& end);
  // --verify: the check after a completion; a failed one fails the run.
  void OnCheckEnded(bool passed);
  void Finish(int exitCode);
  ui::MainDialogController& Controller() { return session_->Controller(); }

  const Options& options_;
  TerminalView* view_ = nullptr;
  ui::UpgradeSession* session_ = nullptr;
  ui::HandsetVerification* verification_ = nullptr;  // --verify
  std::optional<ui::VerificationResult> checked_;      // the check of the attempt whose end is due
  bool checkFailed_ = false;
  std::shared_ptr<AttemptReportBox> reports_ = std::make_shared<AttemptReportBox>();
  std::FILE* human_ = stdout;  // standard error with --json
  station::RunSummary summary_;
  platform::WindowHandle self_;
  platform::InterruptWatch* watch_ = nullptr;
  bool inIsTerminal_ = false;
  std::vector<int> terminalFds_;  // the standard streams that were terminals at the start

  int remainingNext_ = 0;
  bool anotherPending_ = false;  // "Upgrade" was answered: the next phone's START follows
  bool finishing_ = false;
  int exitCode_ = station::kExitFailed;
};

}  // namespace cli
