#include "station_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "exit_codes.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "platform/tty_identity.h"
#include "port_list.h"
#include "registry_choice.h"
#include "res/text_table.h"
#include "run_result.h"
#include "ui/printable_text.h"

namespace cli {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// How often --watch reads the device view again, and the longest the rows go without a redraw.
constexpr milliseconds kScanPeriod{1000};
constexpr milliseconds kRedrawPeriod{250};

int g_signalPipe[2] = {-1, -1};

// The processor time of this process (RUSAGE_SELF) or of its upgrades (RUSAGE_CHILDREN).
long long CpuMilliseconds(int who) {
  rusage usage{};
  if (::getrusage(who, &usage) != 0) return 0;
  const auto ms = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void OnSignal(int signal) {
  const char byte = static_cast<char>(signal);
  const int saved = errno;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

// SIGINT and SIGTERM (and SIGHUP, a closed terminal, taken as SIGTERM) arrive on the pipe.
bool WatchSignals(std::string& error) {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace

int StationRun::Run() {
  human_ = options_.json ? stderr : stdout;
  const int exitStatus = Execute();
  PrintResult(exitStatus);
  return exitStatus;
}

int StationRun::Execute() {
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
  std::string error;
  if (!WatchSignals(error)) {
    std::fprintf(stderr, "vzmini-cli: %s\n", error.c_str());
    return kExitFailed;
  }
  setup_ = ui::OpenFrontEndSetup("vzmini-cli", registryFile_);
  inIsTerminal_ = platform::IsTerminal(0);
  display_ = std::make_unique<StationDisplay>(human_, platform::IsTerminal(human_ == stdout ? 1 : 2));
  display_->Note(platform::StrFormat("== %s: %s ==", options_.watch ? "Watching for handsets" : "Upgrading every handset",
                                     ui::Printable(options_.firmware).c_str()));

  Scan();
  auto nextScan = SteadyClock::now() + platform::Clock::Scaled(kScanPeriod);
  for (;;) {
    if (options_.watch && interrupts_ == 0 && SteadyClock::now() >= nextScan) {
      Scan();
      nextScan = SteadyClock::now() + platform::Clock::Scaled(kScanPeriod);
    }
    if (!options_.watch && running_.empty()) break;
    if (options_.watch && interrupts_ > 0 && running_.empty()) break;
    auto deadline = SteadyClock::now() + kRedrawPeriod;
    if (options_.watch && interrupts_ == 0 && nextScan < deadline) deadline = nextScan;
    WaitOnce(deadline);
    Reap();
    // The rows stay as they are while the exit question waits below them.
    if (!asking_) display_->Show(rows_);
  }
  display_->Show(rows_);
  display_->Release();
  if (!rows_.empty()) display_->PrintSummary(rows_);
  return ExitStatus();
}

void StationRun::Scan() {
  // The system's description of its ports gives their USB serial numbers; a .reg file's
  // ports carry theirs in the device instance.
  const auto identities = registryFile_.empty() ? platform::DescribeSerialTtys("/sys")
                                                : std::map<std::string, platform::TtyIdentity>{};
  const PortListing listing = TakePortListing(*setup_.registry, *setup_.profile, identities);
  std::set<std::string> present;
  std::map<std::string, std::string> serials;
  for (const ListedPort& port : listing.ports) {
    present.insert(port.name);
    serials[port.name] = port.identity.serial;
    if (port.modemHandset && !port.candidate) {
      if (leftAlone_.insert(port.name).second) {
        const std::string reason =
            "a modem-mode handset (" + port.modemDescription +
            "): left for a single run, which upgrades it as the next phone (vzmini-cli --next 1 FIRMWARE)";
        display_->Note(ui::Printable(port.name) + ": " + ui::Printable(reason));
        left_.push_back({{"port", port.name}, {"reason", reason}});
      }
      continue;
    }
    if (!port.candidate || running_.count(port.name) != 0 || handled_.count(port.name) != 0) continue;
    StartUpgrade(port.name, port.identity.serial);
  }
  // A handset whose upgrade is over and whose port has gone was unplugged: the port is free
  // for the next one. A port that goes and comes back while its upgrade runs (the resets of
  // the download switch, the reboot before the NV rebuild) stays that upgrade's.
  for (auto it = handled_.begin(); it != handled_.end();) {
    if (present.count(it->first) != 0) {
      ++it;
      continue;
    }
    cables_.erase(it->first);
    it = handled_.erase(it);
  }
  if (options_.watch) WatchCables(serials);
  for (auto it = leftAlone_.begin(); it != leftAlone_.end();) {
    it = present.count(*it) == 0 ? leftAlone_.erase(it) : std::next(it);
  }
}

void StationRun::WatchCables(const std::map<std::string, std::string>& serials) {
  std::vector<std::string> swapped;
  for (auto& [port, cable] : cables_) {
    if (cable.Observe(ProbeHandset(port), SteadyClock::now())) swapped.push_back(port);
  }
  for (const std::string& port : swapped) {
    cables_.erase(port);
    handled_.erase(port);
    display_->Note(ui::Printable(port) + ": another handset on the cable");
    const auto serial = serials.find(port);
    StartUpgrade(port, serial == serials.end() ? std::string() : serial->second);
  }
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
  Upgrade upgrade{rows_.size(), std::make_unique<StationChild>()};
  std::string error;
  if (!upgrade.child->Start(program_, ChildArguments(port), error)) {
    row.text = "the upgrade could not start: " + error;
    row.Ended(kExitFailed, row.started);
    rows_.push_back(std::move(row));
    handled_[port] = rows_.size() - 1;
    return;
  }
  rows_.push_back(std::move(row));
  display_->Note(ui::Printable(port) + (serial.empty() ? "" : " (" + ui::Printable(serial) + ")") +
                 ": a handset; upgrading it");
  running_.emplace(port, std::move(upgrade));
}

void StationRun::WaitOnce(SteadyClock::time_point deadline) {
  std::vector<pollfd> fds{{g_signalPipe[0], POLLIN, 0}};
  if (asking_) fds.push_back({0, POLLIN, 0});
  for (const auto& [port, upgrade] : running_) {
    for (int fd : {upgrade.child->EventFd(), upgrade.child->MessageFd()}) {
      if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    }
  }
  const auto wait = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
  const int n = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait.count())));
  if (n <= 0) return;
  if (fds[0].revents != 0) {
    char signals[16];
    const ssize_t count = ::read(g_signalPipe[0], signals, sizeof signals);
    for (ssize_t i = 0; i < count; ++i) OnInterrupt();
  }
  if (asking_ && fds[1].revents != 0) OnAnswer();
  const auto now = SteadyClock::now();
  for (auto& [port, upgrade] : running_) {
    HandsetRow& row = rows_[upgrade.row];
    upgrade.child->ReadEvents([&row, now](const std::string& line) { row.Apply(line, now); });
    upgrade.child->ReadMessages();
  }
}

void StationRun::Reap() {
  for (auto it = running_.begin(); it != running_.end();) {
    const std::optional<int> status = it->second.child->Reap();
    if (!status) {
      ++it;
      continue;
    }
    HandsetRow& row = rows_[it->second.row];
    row.Ended(*status, SteadyClock::now());
    if (row.result == RowResult::Crashed) {
      // Its last words for a person say more than the exit status.
      std::string messages = it->second.child->Messages();
      while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r')) messages.pop_back();
      if (const auto lastLine = messages.rfind('\n'); lastLine != std::string::npos) messages.erase(0, lastLine + 1);
      if (!messages.empty()) row.text += ": " + messages;
    }
    if (recording_ && !record_.Append(row, options_.firmware)) {
      display_->Note("vzmini-cli: the record file did not take the line of " + ui::Printable(row.port));
    }
    handled_[it->first] = it->second.row;
    if (options_.watch) cables_.insert_or_assign(it->first, CableWatch(row.ended));
    it = running_.erase(it);
  }
}

void StationRun::OnInterrupt() {
  ++interrupts_;
  if (interrupts_ == 1) {
    display_->Note(running_.empty()
                       ? "Interrupted: no new handsets."
                       : platform::StrFormat("Interrupted: no new handsets; waiting for the %zu running upgrade%s to "
                                             "end (interrupt again to stop %s).",
                                             running_.size(), running_.size() == 1 ? "" : "s",
                                             running_.size() == 1 ? "it" : "them"));
    return;
  }
  if (stopped_ || running_.empty()) return;
  if (asking_ || !inIsTerminal_) {
    // A third interrupt while the question waits answers it, as in a single run.
    if (std::exchange(asking_, false)) std::fputs("y\n", human_);
    StopUpgrades();
    return;
  }
  display_->Note(res::LoadText(res::TextId::ProgramName) + ": " + res::LoadText(res::TextId::ExitQuestion));
  std::fputs("Exit? [y/N] (Ctrl+C again: Yes) ", human_);
  std::fflush(human_);
  asking_ = true;
}

void StationRun::OnAnswer() {
  char answer[64] = {};
  const ssize_t n = ::read(0, answer, sizeof answer - 1);
  asking_ = false;
  if (n > 0 && (answer[0] == 'y' || answer[0] == 'Y')) {
    StopUpgrades();
    return;
  }
  display_->Note("The running upgrades go on.");
}

void StationRun::StopUpgrades() {
  stopped_ = true;
  stoppedAny_ = !running_.empty();
  display_->Note("Stopping the running upgrades.");
  // Each closes as EXIT does and ends with its own status.
  for (auto& [port, upgrade] : running_) upgrade.child->Signal(SIGTERM);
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
  result["cpu_ms"] = {{"station", CpuMilliseconds(RUSAGE_SELF)}, {"upgrades", CpuMilliseconds(RUSAGE_CHILDREN)}};
  PrintJson(result);
}

}  // namespace cli
