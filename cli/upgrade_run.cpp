#include "upgrade_run.h"

#include <cstdio>
#include <utility>

#include "held_port.h"
#include "log_file_window.h"
#include "platform/access_refusals.h"
#include "registry_choice.h"
#include "platform/clock.h"
#include "platform/interrupt_watch.h"
#include "platform/terminal.h"
#include "res/messages.h"
#include "res/text_table.h"
#include "ui/front_end_setup.h"
#include "ui/printable_text.h"
#include "ui/upgrade_session.h"

namespace cli {

int UpgradeRun::Run() {
  // Until the dialog's loop takes them, and once it has ended, a signal ends the run at once:
  // nothing that is opened before it (the log, the settings) may hold it up.
  platform::InterruptWatch::BlockSignals();
  platform::InterruptWatch watch(station::kExitInterrupted);
  watch_ = &watch;
  summary_.command = options_.info ? "info" : "upgrade";
  summary_.firmware = options_.firmware;
  human_ = options_.json || options_.events ? stderr : stdout;
  if (options_.events) station::WriteEvent(stdout, station::StreamBegan{station::kRunEventsVersion, VZ_VERSION});
  const int exitCode = Execute();
  PrintResult(exitCode);
  return exitCode;
}

void UpgradeRun::PrintResult(int exitCode) {
  if (options_.info && !summary_.attempts.empty()) {
    const station::AttemptResult& last = summary_.attempts.back();
    if (last.report && last.report->decision) PrintDecision(human_, *last.report, options_.firmware);
  }
  if (!options_.json && !options_.events) return;
  summary_.exitStatus = exitCode;
  if (options_.events) {
    station::WriteEvent(stdout, station::ReadRunResult(station::RunSummaryJson(summary_)));
  } else {
    station::PrintJson(station::RunSummaryJson(summary_));
  }
}

int UpgradeRun::Execute() {
  platform::Clock::SetTimeScale(options_.timeScale);
  remainingNext_ = options_.next;

  std::string error;
  auto logWindow = std::make_shared<LogFileWindow>();
  if (!logWindow->Open(options_.logFile, options_.firmware, error)) {
    std::fprintf(stderr, "vzmini-cli: %s\n", ui::Printable(error).c_str());
    summary_.shownText = error;
    return station::kExitUsage;
  }
  const RegistryChoice registryChoice = ChooseRegistryFile(options_.registryFile);
  if (!registryChoice.error.empty()) {
    summary_.shownText = registryChoice.error;
    std::fprintf(stderr, "vzmini-cli: %s\n", ui::Printable(registryChoice.error).c_str());
    return station::kExitUsage;
  }
  if (RefuseHeldPort(options_.port, summary_.shownText)) return station::kExitFailed;
  // The settings' DOWNLOAD/VERIFY is the window's: here the check is --verify's.
  ui::FrontEndSetup setup = ui::OpenFrontEndSetup("vzmini-cli", options_.registryFile);
  if (!options_.compression.empty()) ui::ParseCompression(options_.compression, setup.transfer.compression);
  // Made before the session, so gone after it.
  std::unique_ptr<ui::HandsetVerification> verification;
  if (options_.verify) {
    verification = std::make_unique<ui::HandsetVerification>(
        ui::HandsetVerification::Services{logWindow, setup.profile, setup.registry, setup.transfer, reports_});
  }

  TerminalView::Hooks hooks{
      [this] { self_.Post(kBegin); },
      [this](const msg::AttemptEnd& end) { OnAttemptEnded(end); },
      [this] { return UpgradeAnother(); },
      [this] { session_->Loop().Quit(); },
      [this](bool passed) { OnCheckEnded(passed); },
  };
  inIsTerminal_ = platform::IsTerminal(0);
  for (int fd : {0, 1, 2}) {
    if (platform::IsTerminal(fd)) terminalFds_.push_back(fd);
  }
  TerminalView view(options_, std::move(hooks), human_, stderr,
                    platform::TerminalTakesEscapes(human_ == stdout ? 1 : 2), inIsTerminal_);
  if (options_.events) view.StreamEvents(stdout);
  ui::UpgradeSession session(view, {setup.profile, setup.registry, reports_, setup.transfer});
  session.Controller().SetStopAtDecision(options_.info);
  session.Controller().CheckAfterUpgrade(verification.get());
  verification_ = verification.get();
  platform::MessageWindow self(session.Loop(), [this](platform::UINT m, platform::WPARAM, platform::LPARAM) {
    return OnRequest(m);
  });
  view_ = &view;
  session_ = &session;
  self_ = self.Handle();
  // The window goes before the watch: it is undirected on every way out of here.
  struct Directed {
    platform::InterruptWatch& watch;
    ~Directed() { watch.Undirect(); }
  } directed{*watch_};
  watch_->Direct(self.Handle(), kInterrupt, kHangUp);

  session.Start(logWindow);
  session.Loop().Run();
  if (summary_.shownText.empty()) summary_.shownText = view.LastFailureText();
  // What is printed from here on uses none of the run's objects.
  view_ = nullptr;
  session_ = nullptr;
  verification_ = nullptr;
  if (exitCode_ == station::kExitFailed || exitCode_ == station::kExitNoHandset || exitCode_ == station::kExitSeveralHandsets) {
    // A port this user may not open, or one another program holds, is the likely reason: say so.
    for (const std::string& path : platform::AccessRefusedDevices()) {
      std::fprintf(stderr, "vzmini-cli: %s\n", ui::Printable(platform::AccessHint(path)).c_str());
    }
    PrintHeldPorts();
  }
  return exitCode_;
}

platform::LRESULT UpgradeRun::OnRequest(platform::UINT request) {
  switch (request) {
    case kBegin: Begin(); break;
    case kPressStart: Controller().OnStart(); break;
    case kInterrupt: OnInterrupt(); break;
    case kHangUp: OnHangUp(); break;
    default: break;
  }
  return 0;
}

void UpgradeRun::Begin() {
  // The file first, while the worker has nothing else to do.
  Controller().OnDropFiles({options_.firmware});
  if (!Controller().ChooseFile(false).ok) {
    Finish(station::kExitFailed);  // the refusal is on its way as a box, shown before the end
    return;
  }

  if (options_.dev) {
    PressKeySequence();
    // A profile that already had development mode on: the first sequence turned it off.
    if (Controller().Development() == 0) PressKeySequence();
  }
  if (options_.dump) Controller().OnCommand(ui::command::kToggleDump);
  view_->SetCheck(ui::Control::ForcedBootloader, options_.forceBoot);
  view_->SetCheck(ui::Control::Downgrade, options_.allowDowngrade);
  if (!options_.port.empty()) Controller().OnCommand(ui::command::kPortSetup);
  Controller().OnCommand(ui::command::kStart);
}

void UpgradeRun::PressKeySequence() {
  for (int id : {ui::command::kKeyStep1, ui::command::kKeyStep2, ui::command::kKeyStep3, ui::command::kKeyStep4}) {
    Controller().OnCommand(id);
  }
}

void UpgradeRun::OnInterrupt() {
  if (finishing_) return;
  if (!Controller().Busy() || !inIsTerminal_) {
    std::fprintf(stderr, "vzmini-cli: interrupted; closing the upgrader\n");
    Finish(station::kExitInterrupted);
    return;
  }
  view_->AskExitOnTerminal(watch_->BeginQuestion());
  Finish(station::kExitInterrupted);
  watch_->EndQuestion();
  view_->AskExitOnTerminal(-1);
  if (Controller().State() == ui::DialogState::Exiting) return;
  // "No": the download goes on.
  finishing_ = false;
  exitCode_ = station::kExitFailed;
  watch_->Handled();
}

void UpgradeRun::OnHangUp() {
  if (!Controller().Busy()) {
    OnInterrupt();
    return;
  }
  // The terminal is gone: the rest of the run reads and writes nothing there.
  platform::DetachStreams(terminalFds_);
  inIsTerminal_ = false;
}

void UpgradeRun::OnAttemptEnded(const msg::AttemptEnd& end) {
  using msg::AttemptOutcome;
  // The worker left the attempt's report before it told the end. An attempt that the dialog
  // ended itself (a modem-mode phone's) has none: what the box may hold then is another's.
  std::optional<AttemptReport> report = reports_->Take();
  if (report && report->attempt != end.attempt) report.reset();
  station::AttemptResult result{end, Controller().ModemPhone(), std::move(report), std::exchange(checked_, std::nullopt)};
  summary_.attempts.push_back(std::move(result));
  if (finishing_) return;
  switch (end.outcome) {
    case AttemptOutcome::Completed:
      if (std::exchange(anotherPending_, false)) return;  // the next phone's START is on its way
      // "Exit" to the upgrade-another question: the dialog is closing itself.
      exitCode_ = checkFailed_ ? station::kExitFailed : station::kExitCompleted;
      finishing_ = true;
      return;
    case AttemptOutcome::NoHandset: Finish(station::kExitNoHandset); return;
    case AttemptOutcome::SeveralHandsets:
      // The search of START gives the buttons back without a word; a terminal user is told why.
      if (end.text == res::TextId::None) {
        std::fprintf(stderr, "%s\n", res::LoadText(res::TextId::SeveralHandsets).c_str());
      }
      Finish(station::kExitSeveralHandsets);
      return;
    case AttemptOutcome::Stopped: Finish(station::kExitInterrupted); return;
    case AttemptOutcome::Decided: Finish(station::kExitCompleted); return;
    case AttemptOutcome::Failed:
    case AttemptOutcome::Refused:
      if (end.text == res::TextId::None) {
        std::fprintf(stderr, "vzmini-cli: the upgrade %s; the log tells why\n", msg::OutcomeName(end.outcome));
      }
      Finish(station::kExitFailed);
      return;
  }
  Finish(station::kExitFailed);
}

void UpgradeRun::OnCheckEnded(bool passed) {
  checked_ = verification_->LastResult();
  checkFailed_ = checkFailed_ || !passed;
}

void UpgradeRun::Finish(int exitCode) {
  exitCode_ = exitCode;
  finishing_ = true;
  Controller().OnExit();
}

bool UpgradeRun::UpgradeAnother() {
  if (remainingNext_ > 0) {
    --remainingNext_;
    anotherPending_ = true;
    self_.Post(kPressStart);
    return true;
  }
  return false;
}

}  // namespace cli
