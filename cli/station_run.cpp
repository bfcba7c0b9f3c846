/*
 * Drives the station for --all and --watch. Execute checks the registry and firmware file, builds
 * a message loop and window, hands the station its settings and runs the loop until the station
 * calls Finished. The interrupt watch posts kInterrupt or kHangUp, and a timer redraws the rows.
 * The loop, window, watch and station live on Execute's stack, so the pointers to them are set
 * only around the loop, and what the summary needs is copied out first. Run then folds a lost
 * record line into the exit status and prints the --json result.
 */
#include "station_run.h"

#include <cstdio>
#include <utility>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "registry_choice.h"
#include "res/text_table.h"
#include "station/exit_codes.h"
#include "station/run_result.h"
#include "terminal_question.h"
#include "ui/printable_text.h"

namespace cli {
namespace {

// The longest the rows go without a redraw (the time a check has waited moves on).
constexpr std::uint32_t kRedrawPeriodMs = 250;

}  // namespace

int StationRun::Run() {
  // With --json, standard output carries only the JSON, so the text for a person goes to standard
  // error.
  human_ = options_.json ? stderr : stdout;
  const int status = Execute();
  // A record line that was lost fails the run, while --json keeps the upgrades' own outcome.
  const int exitStatus = recordLost_ && status == station::kExitCompleted ? station::kExitFailed : status;
  PrintResult(status, exitStatus);
  return exitStatus;
}

station::StationSettings StationRun::Settings(const std::string& registryFile) const {
  station::StationSettings settings{program_, options_.firmware, registryFile, options_.watch, {}};
  std::vector<std::string>& args = settings.upgradeOptions;
  if (options_.timeScale != 1.0) args.insert(args.end(), {"--time-scale", platform::StrFormat("%.17g", options_.timeScale)});
  if (options_.sameVersion == SameVersionAnswer::Yes) args.emplace_back("--yes");
  if (options_.sameVersion == SameVersionAnswer::No) args.emplace_back("--no");
  if (options_.allowDowngrade) args.emplace_back("--allow-downgrade");
  if (options_.forceBoot) args.emplace_back("--force-boot");
  if (!options_.compression.empty()) args.insert(args.end(), {"--compression", options_.compression});
  if (options_.verify) args.emplace_back("--verify");
  return settings;
}

int StationRun::Execute() {
  // Before any thread starts: the signals come to the interrupt watch alone.
  platform::InterruptWatch::BlockSignals();
  platform::Clock::SetTimeScale(options_.timeScale);
  // A registry problem, an unreadable firmware file or a record file that will not open all end
  // with the usage status before any upgrade starts, and failureText_ carries the reason into
  // --json.
  const RegistryChoice choice = ChooseRegistryFile(options_.registryFile);
  if (!choice.error.empty()) {
    failureText_ = choice.error;
    std::fprintf(stderr, "vzmini-cli: %s\n", choice.error.c_str());
    return station::kExitUsage;
  }
  std::uint64_t size = 0;
  // The file is opened only to prove it is a readable regular file and closed at once; the station
  // gets its path.
  if (std::FILE* file = platform::OpenRegularFile(options_.firmware, size)) {
    std::fclose(file);
  } else {
    failureText_ = "cannot read the firmware file " + options_.firmware;
    std::fprintf(stderr, "vzmini-cli: %s\n", failureText_.c_str());
    return station::kExitUsage;
  }

  platform::MessageLoop loop;
  platform::MessageWindow window(loop, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
    return OnMessage(m, w, l);
  });
  station::Station station(loop, Settings(choice.file), *this);
  if (!options_.recordFile.empty()) {
    std::string error;
    if (!station.OpenRecord(options_.recordFile, error)) {
      failureText_ = error;
      std::fprintf(stderr, "vzmini-cli: %s\n", error.c_str());
      return station::kExitUsage;
    }
  }
  // Whether the exit question can be asked depends on standard input, not on where the rows are
  // drawn.
  inIsTerminal_ = platform::IsTerminal(0);
  // Rows redrawn in place where the terminal takes the escapes; a line per change otherwise.
  display_ = std::make_unique<StationDisplay>(human_, platform::TerminalTakesEscapes(human_ == stdout ? 1 : 2));
  display_->Note(platform::StrFormat("== %s: %s ==", options_.watch ? "Watching for handsets" : "Upgrading every handset",
                                     ui::Printable(options_.firmware).c_str()));
  platform::InterruptWatch watch(window.Handle(), kInterrupt, kHangUp, station::kExitInterrupted);
  // The callbacks reach these objects through the pointers; they are valid only until the objects
  // below go out of scope.
  loop_ = &loop;
  window_ = &window;
  watch_ = &watch;
  station_ = &station;

  // Armed before Start so the rows are redrawn even without news from the upgrades.
  window.SetTimer(kRedrawTimer, kRedrawPeriodMs);
  station.Start();
  // When Start has already finished the station, the loop is not entered at all.
  if (!station.Finished()) loop.Run();
  window.Destroy();
  // Copied while the station still exists; the summary and --json use these copies.
  rows_ = station.Rows();
  left_ = station.LeftAlone();
  upgradesCpuMs_ = station.UpgradesCpuMs();
  stoppedAny_ = station.StoppedAny();
  loop_ = nullptr;
  window_ = nullptr;
  watch_ = nullptr;
  station_ = nullptr;

  // A last Show draws the final state, Release leaves it on screen, and the summary goes below it.
  display_->Show(rows_);
  display_->Release();
  if (!rows_.empty()) display_->PrintSummary(rows_);
  return ExitStatus();
}

platform::LRESULT StationRun::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM) {
  switch (message) {
    case kInterrupt: OnInterrupt(); break;
    case kHangUp:
      // The terminal has gone: nobody is there to answer a question.
      inIsTerminal_ = false;
      OnInterrupt();
      break;
    case platform::kWmTimer:
      // Only the redraw timer is handled; the timer is set again after each redraw.
      if (wParam == kRedrawTimer) {
        display_->Show(station_->Rows());
        window_->SetTimer(kRedrawTimer, kRedrawPeriodMs);
      }
      break;
    default: break;
  }
  return 0;
}

void StationRun::Note(const std::string& text) { display_->Note(text); }

void StationRun::RecordLost(const std::string& port, const std::string& reason) {
  recordLost_ = true;
  // On a terminal the rows are drawn again below the message at the next Show.
  display_->Release();  // the line stays below the rows drawn so far
  const std::string text = "the record file did not take the line of " + ui::Printable(port) + ": " + reason;
  std::fprintf(stderr, "vzmini-cli: %s\n", text.c_str());
  std::fflush(stderr);
  // The first reason is kept; later lost lines only go to standard error.
  if (failureText_.empty()) failureText_ = text;
}

void StationRun::RowsChanged() { display_->Show(station_->Rows()); }

void StationRun::Finished() { loop_->Quit(); }

// On the first interrupt, the runs still searching for a handset are stopped and taken from the
// running count; e.g. 5 running with 2 searching notes stopping 2 and waiting for 3.
void StationRun::OnInterrupt() {
  ++interrupts_;
  std::size_t running = station_->RunningCount();
  if (interrupts_ == 1) {
    const std::size_t searching = station_->TakeNoNewHandsets();
    running -= searching;
    if (searching > 0) {
      display_->Note(platform::StrFormat("Stopping %s run%s on whose port no handset has answered yet.",
                                         std::to_string(searching).c_str(), searching == 1 ? "" : "s"));
    }
    display_->Note(running == 0
                       ? "Interrupted: no new handsets."
                       : platform::StrFormat("Interrupted: no new handsets; waiting for the %s running upgrade%s to "
                                             "end (interrupt again to stop %s).",
                                             std::to_string(running).c_str(), running == 1 ? "" : "s",
                                             running == 1 ? "it" : "them"));
  } else if (!stopped_ && running > 0) {
    if (!inIsTerminal_) {
      StopUpgrades();
    } else {
      // The question of a single run, on the same terms: the loop waits for the answer (the
      // upgrades go on meanwhile and their news waits), and one more interrupt answers Yes.
      display_->Note(res::LoadText(res::TextId::ProgramName) + ": " + res::LoadText(res::TextId::ExitQuestion));
      // BeginQuestion gives the descriptor a further interrupt makes readable, which ends the wait
      // with Yes.
      const bool yes = AskOnTerminal(human_, kExitPrompt, false, watch_->BeginQuestion());
      watch_->EndQuestion();
      if (yes) {
        StopUpgrades();
      } else {
        display_->Note("The running upgrades go on.");
      }
    }
  }
  // Reached on every path, including an interrupt that changes nothing.
  watch_->Handled();
}

void StationRun::StopUpgrades() {
  stopped_ = true;
  display_->Note("Stopping the running upgrades.");
  station_->StopUpgrades();
}

// Stopping any upgrade outranks everything, then no handset, then any row whose result is not
// good; e.g. three rows with one failed give kExitFailed.
int StationRun::ExitStatus() const {
  if (stoppedAny_) return station::kExitInterrupted;
  if (rows_.empty()) return station::kExitNoHandset;
  for (const station::HandsetRow& row : rows_) {
    if (!station::ResultIsGood(row.result)) return station::kExitFailed;
  }
  return station::kExitCompleted;
}

void StationRun::PrintResult(int status, int exitStatus) {
  if (status == station::kExitNoHandset) {
    failureText_ = "no handset was found among the serial ports";
    std::fprintf(stderr, "vzmini-cli: %s\n", failureText_.c_str());
  }
  if (!options_.json) return;
  nlohmann::ordered_json attempts = nlohmann::ordered_json::array();
  for (const station::HandsetRow& row : rows_) {
    nlohmann::ordered_json entry{{"port", row.port},
                                 {"serial", station::NullIfEmpty(row.serial)},
                                 {"outcome", station::ResultWord(row.result)},
                                 {"text", station::NullIfEmpty(row.text)},
                                 {"exit_status", row.exitStatus},
                                 {"duration_ms", static_cast<long long>(row.Seconds() * 1000)}};
    // A row without a run copies none of the attempt's parts, so its entry keeps only the six
    // fields above.
    const nlohmann::ordered_json attempt = row.run ? row.run->LastAttempt() : nlohmann::ordered_json::object();
    for (const char* member : {"handset", "image", "decision", "transfer", "durations_ms", "verify"}) {
      if (attempt.contains(member)) entry[member] = attempt[member];
    }
    attempts.push_back(std::move(entry));
  }
  // The outcome follows status from before a lost record line, while exit_status may be raised;
  // e.g. completed upgrades with a lost line give outcome Completed with kExitFailed.
  station::RunOutcome outcome = station::RunOutcome::Completed;
  if (status == station::kExitInterrupted) outcome = station::RunOutcome::Interrupted;
  if (status == station::kExitNoHandset) outcome = station::RunOutcome::NoHandset;
  if (status == station::kExitFailed) outcome = station::RunOutcome::Failed;
  if (status == station::kExitUsage) outcome = station::RunOutcome::UsageError;
  nlohmann::ordered_json result = station::JsonResult(options_.watch ? "watch" : "all", options_.firmware,
                                                      station::OutcomeWord(outcome), exitStatus,
                                                      station::NullIfEmpty(failureText_));
  result["attempts"] = std::move(attempts);
  result["left"] = left_;
  // CPU time of this process and of the upgrades the station ran, in milliseconds.
  result["cpu_ms"] = {{"station", platform::ProcessCpuMilliseconds()}, {"upgrades", upgradesCpuMs_}};
  station::PrintJson(result);
}

}  // namespace cli
