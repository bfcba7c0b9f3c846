#include "station_run.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "exit_codes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/tty_identity.h"
#include "port_list.h"
#include "registry_choice.h"
#include "res/text_table.h"
#include "run_result.h"
#include "terminal_question.h"
#include "ui/printable_text.h"

namespace cli {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How often --watch reads the device view again, and the longest the rows go without a redraw.
constexpr std::uint32_t kScanPeriodMs = 1000;
constexpr std::uint32_t kRedrawPeriodMs = 250;

}  // namespace

int StationRun::Run() {
  human_ = options_.json ? stderr : stdout;
  const int exitStatus = Execute();
  PrintResult(exitStatus);
  return exitStatus;
}

int StationRun::Execute() {
  // Before any thread starts: the signals come to the interrupt watch alone.
  platform::InterruptWatch::BlockSignals();
  platform::Clock::SetTimeScale(options_.timeScale);
  const RegistryChoice choice = ChooseRegistryFile(options_.registryFile);
  if (!choice.error.empty()) {
    failureText_ = choice.error;
    std::fprintf(stderr, "vzmini-cli: %s\n", choice.error.c_str());
    return kExitUsage;
  }
  registryFile_ = choice.file;
  std::uint64_t size = 0;
  if (std::FILE* file = platform::OpenRegularFile(options_.firmware, size)) {
    std::fclose(file);
  } else {
    failureText_ = "cannot read the firmware file " + options_.firmware;
    std::fprintf(stderr, "vzmini-cli: %s\n", failureText_.c_str());
    return kExitUsage;
  }
  if (!options_.recordFile.empty()) {
    std::string error;
    if (!record_.Open(options_.recordFile, error)) {
      failureText_ = error;
      std::fprintf(stderr, "vzmini-cli: %s\n", error.c_str());
      return kExitUsage;
    }
    recording_ = true;
  }
  setup_ = ui::OpenFrontEndSetup("vzmini-cli", registryFile_);
  inIsTerminal_ = platform::IsTerminal(0);
  // Rows redrawn in place where the terminal takes the escapes; a line per change otherwise.
  display_ = std::make_unique<StationDisplay>(human_, platform::TerminalTakesEscapes(human_ == stdout ? 1 : 2));
  display_->Note(platform::StrFormat("== %s: %s ==", options_.watch ? "Watching for handsets" : "Upgrading every handset",
                                     ui::Printable(options_.firmware).c_str()));

  platform::MessageLoop loop;
  platform::MessageWindow window(loop, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) {
    return OnMessage(m, w, l);
  });
  platform::InterruptWatch watch(window.Handle(), kInterrupt, kHangUp, kExitInterrupted);
  CableProbes probes(window.Handle(), kProbeAnswer);
  loop_ = &loop;
  window_ = &window;
  watch_ = &watch;
  probes_ = &probes;

  Scan();
  window.SetTimer(kRedrawTimer, kRedrawPeriodMs);
  if (options_.watch) window.SetTimer(kScanTimer, kScanPeriodMs);
  QuitWhenDone();
  loop.Run();
  window.Destroy();
  loop_ = nullptr;
  window_ = nullptr;
  watch_ = nullptr;
  probes_ = nullptr;

  display_->Show(rows_);
  display_->Release();
  if (!rows_.empty()) display_->PrintSummary(rows_);
  return ExitStatus();
}

platform::LRESULT StationRun::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (message) {
    case kChildNews: OnChildNews(static_cast<std::size_t>(wParam)); break;
    case kProbeAnswer: OnProbeAnswer(probes_->Take(wParam, lParam)); break;
    case kInterrupt: OnInterrupt(); break;
    case kHangUp:
      // The terminal has gone: nobody is there to answer a question.
      inIsTerminal_ = false;
      OnInterrupt();
      break;
    case platform::kWmTimer: OnTimer(static_cast<platform::UINT>(wParam)); break;
    default: break;
  }
  return 0;
}

void StationRun::OnTimer(platform::UINT timer) {
  if (timer == kScanTimer) {
    Scan();
    window_->SetTimer(kScanTimer, kScanPeriodMs);
  } else if (timer == kRedrawTimer) {
    display_->Show(rows_);
    window_->SetTimer(kRedrawTimer, kRedrawPeriodMs);
  }
}

void StationRun::Scan() {
  // The system's description of its ports gives their USB serial numbers; a .reg file's
  // ports carry theirs in the device instance.
  const auto identities = registryFile_.empty() ? platform::DescribeSerialTtys("/sys")
                                                : std::map<std::string, platform::TtyIdentity>{};
  const PortListing listing = TakePortListing(*setup_.registry, *setup_.profile, identities);
  std::set<std::string> present;
  for (const ListedPort& port : listing.ports) {
    present.insert(port.name);
    const auto known = ports_.find(port.name);
    if (port.modemHandset && !port.candidate) {
      if (known == ports_.end()) {
        ports_.emplace(port.name, LeftAlone{});
        const std::string reason =
            "a modem-mode handset (" + port.modemDescription +
            "): left for a single run, which upgrades it as the next phone (vzmini-cli --next 1 FIRMWARE)";
        display_->Note(ui::Printable(port.name) + ": " + ui::Printable(reason));
        left_.push_back({{"port", port.name}, {"reason", reason}});
      }
      continue;
    }
    if (!port.candidate) continue;
    if (known == ports_.end() || std::holds_alternative<LeftAlone>(known->second)) {
      StartUpgrade(port.name, port.identity.serial);
    }
  }
  // A handset whose upgrade is over and whose port has gone was unplugged: the port is free
  // for the next one. A port that goes and comes back while its upgrade runs (the resets of
  // the download switch, the reboot before the NV rebuild) stays that upgrade's.
  std::erase_if(ports_, [&present](const auto& port) {
    return present.count(port.first) == 0 && !std::holds_alternative<Running>(port.second);
  });
  if (options_.watch) ProbeCables();
}

std::vector<std::string> StationRun::ChildArguments(const std::string& port) const {
  std::vector<std::string> args{"--port", port, "--events"};
  if (!registryFile_.empty()) args.insert(args.end(), {"--registry", registryFile_});
  if (options_.timeScale != 1.0) args.insert(args.end(), {"--time-scale", platform::StrFormat("%.17g", options_.timeScale)});
  if (options_.sameVersion == SameVersionAnswer::Yes) args.emplace_back("--yes");
  if (options_.sameVersion == SameVersionAnswer::No) args.emplace_back("--no");
  if (options_.allowDowngrade) args.emplace_back("--allow-downgrade");
  if (options_.forceBoot) args.emplace_back("--force-boot");
  if (!options_.compression.empty()) args.insert(args.end(), {"--compression", options_.compression});
  if (options_.verify) args.emplace_back("--verify");
  args.insert(args.end(), {"--", options_.firmware});
  return args;
}

void StationRun::StartUpgrade(const std::string& port, const std::string& serial) {
  HandsetRow row;
  row.port = port;
  row.serial = serial;
  row.started = SteadyClock::now();
  const std::size_t index = rows_.size();
  auto child = std::make_unique<platform::ChildProcess>(window_->Handle(), kChildNews, index);
  std::string error;
  if (!child->Start(program_, ChildArguments(port), error)) {
    row.text = "the upgrade could not start: " + error;
    row.Ended(kExitFailed, row.started);
    rows_.push_back(std::move(row));
    ports_.insert_or_assign(port, Ended{index, std::nullopt, false});
    return;
  }
  rows_.push_back(std::move(row));
  display_->Note(ui::Printable(port) + (serial.empty() ? "" : " (" + ui::Printable(serial) + ")") +
                 ": a handset; upgrading it");
  ports_.insert_or_assign(port, Running{index, std::move(child)});
}

void StationRun::OnChildNews(std::size_t row) {
  const auto port = ports_.find(rows_.at(row).port);
  if (port == ports_.end()) return;
  auto* running = std::get_if<Running>(&port->second);
  if (running == nullptr || running->row != row) return;
  const platform::ChildNews news = running->child->TakeNews();
  const auto now = SteadyClock::now();
  for (const std::string& line : news.lines) rows_[row].Apply(line, now);
  if (news.end) UpgradeEnded(port->second, *news.end);
  display_->Show(rows_);
}

void StationRun::UpgradeEnded(PortState& state, const platform::ChildEnd& end) {
  const Running& running = std::get<Running>(state);
  HandsetRow& row = rows_[running.row];
  upgradesCpuMs_ += end.cpuMs;
  // The status as a shell gives it: 128 + the signal that ended the run. A run that ended
  // without an exit of its own after the user stopped the upgrades was ended by the stop (on
  // Windows, terminated where the station has no console to send it Ctrl+Break through).
  const int status = end.exited ? end.code : 128 + end.code;
  row.Ended(stopped_ && !end.exited ? kExitInterrupted : status, SteadyClock::now());
  if (row.result == RowResult::Crashed) {
    // Its last words for a person say more than the exit status.
    std::string messages = running.child->ErrorTail();
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r')) messages.pop_back();
    if (const auto lastLine = messages.rfind('\n'); lastLine != std::string::npos) messages.erase(0, lastLine + 1);
    if (!messages.empty()) row.text += ": " + messages;
  }
  if (recording_ && !record_.Append(row, options_.firmware)) {
    display_->Note("vzmini-cli: the record file did not take the line of " + ui::Printable(row.port));
  }
  Ended ended{running.row, std::nullopt, false};
  if (options_.watch) ended.cable.emplace(row.ended);
  state = std::move(ended);
  QuitWhenDone();
}

void StationRun::ProbeCables() {
  for (auto& [port, state] : ports_) {
    auto* ended = std::get_if<Ended>(&state);
    if (ended == nullptr || !ended->cable || ended->probing) continue;
    ended->probing = true;
    probes_->Start(port, ended->row);
  }
}

void StationRun::OnProbeAnswer(const CableProbes::Answer& answer) {
  if (interrupts_ > 0) return;  // no new handsets
  const std::string port = rows_.at(answer.tag).port;
  const auto known = ports_.find(port);
  auto* ended = known == ports_.end() ? nullptr : std::get_if<Ended>(&known->second);
  if (ended == nullptr || ended->row != answer.tag || !ended->cable) return;
  ended->probing = false;
  if (!ended->cable->Observe(answer.answer, SteadyClock::now())) return;
  display_->Note(ui::Printable(port) + ": another handset on the cable");
  const std::string serial = rows_[answer.tag].serial;  // the cable's converter, which stays
  StartUpgrade(port, serial);
}

void StationRun::OnInterrupt() {
  ++interrupts_;
  const std::size_t running = RunningCount();
  if (interrupts_ == 1) {
    window_->KillTimer(kScanTimer);
    display_->Note(running == 0
                       ? "Interrupted: no new handsets."
                       : platform::StrFormat("Interrupted: no new handsets; waiting for the %s running upgrade%s to "
                                             "end (interrupt again to stop %s).",
                                             std::to_string(running).c_str(), running == 1 ? "" : "s", running == 1 ? "it" : "them"));
  } else if (!stopped_ && running > 0) {
    if (!inIsTerminal_) {
      StopUpgrades();
    } else {
      // The question of a single run, on the same terms: the loop waits for the answer (the
      // upgrades go on meanwhile and their news waits), and one more interrupt answers Yes.
      display_->Note(res::LoadText(res::TextId::ProgramName) + ": " + res::LoadText(res::TextId::ExitQuestion));
      const bool yes = AskOnTerminal(human_, kExitPrompt, false, watch_->BeginQuestion());
      watch_->EndQuestion();
      if (yes) {
        StopUpgrades();
      } else {
        display_->Note("The running upgrades go on.");
      }
    }
  }
  watch_->Handled();
  QuitWhenDone();
}

void StationRun::StopUpgrades() {
  stopped_ = true;
  stoppedAny_ = RunningCount() > 0;
  display_->Note("Stopping the running upgrades.");
  // Each closes as EXIT does and ends with its own status.
  for (auto& [port, state] : ports_) {
    if (auto* running = std::get_if<Running>(&state)) running->child->Stop();
  }
}

std::size_t StationRun::RunningCount() const {
  return static_cast<std::size_t>(std::count_if(ports_.begin(), ports_.end(), [](const auto& port) {
    return std::holds_alternative<Running>(port.second);
  }));
}

void StationRun::QuitWhenDone() {
  if (RunningCount() == 0 && (!options_.watch || interrupts_ > 0)) loop_->Quit();
}

int StationRun::ExitStatus() const {
  if (stoppedAny_) return kExitInterrupted;
  if (rows_.empty()) return kExitNoHandset;
  for (const HandsetRow& row : rows_) {
    if (!ResultIsGood(row.result)) return kExitFailed;
  }
  return kExitCompleted;
}

void StationRun::PrintResult(int exitStatus) {
  if (exitStatus == kExitNoHandset) {
    failureText_ = "no handset was found among the serial ports";
    std::fprintf(stderr, "vzmini-cli: %s\n", failureText_.c_str());
  }
  if (!options_.json) return;
  nlohmann::ordered_json attempts = nlohmann::ordered_json::array();
  for (const HandsetRow& row : rows_) {
    nlohmann::ordered_json entry{{"port", row.port},
                                 {"serial", NullIfEmpty(row.serial)},
                                 {"outcome", ResultWord(row.result)},
                                 {"text", NullIfEmpty(row.text)},
                                 {"exit_status", row.exitStatus},
                                 {"duration_ms", static_cast<long long>(row.Seconds() * 1000)}};
    for (const char* member : {"handset", "image", "decision", "transfer", "durations_ms", "verify"}) {
      if (row.attempt.is_object() && row.attempt.contains(member)) entry[member] = row.attempt[member];
    }
    attempts.push_back(std::move(entry));
  }
  std::string outcome = "completed";
  if (exitStatus == kExitInterrupted) outcome = "interrupted";
  if (exitStatus == kExitNoHandset) outcome = "no_handset";
  if (exitStatus == kExitFailed) outcome = "failed";
  if (exitStatus == kExitUsage) outcome = "usage_error";
  nlohmann::ordered_json result =
      JsonResult(options_.watch ? "watch" : "all", options_.firmware, outcome, exitStatus, NullIfEmpty(failureText_));
  result["attempts"] = std::move(attempts);
  result["left"] = left_;
  result["cpu_ms"] = {{"station", platform::ProcessCpuMilliseconds()}, {"upgrades", upgradesCpuMs_}};
  PrintJson(result);
}

}  // namespace cli
