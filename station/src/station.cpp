/*
 * Runs one child upgrade process per port on which a candidate handset appears, and follows each
 * to its end. Each port's state lives in ports_ as Running, Ended or LeftForSingleRun, while rows_
 * keeps one HandsetRow per started upgrade; a row's index tags its child's messages and its cable
 * probes. Everything arrives as window messages. Child news is parsed into events applied to the
 * row, the scan timer rescans the ports in watch mode, and probe answers may start an upgrade of a
 * further handset on an ended port's cable. The host hears of changed rows and notes, and hears
 * once, through FinishWhenDone, when no upgrade runs and no new handset is being taken.
 */
#include "station/station.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include "platform/tty_identity.h"
#include "station/exit_codes.h"
#include "station/port_list.h"
#include "ui/printable_text.h"

namespace station {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a watching station reads the device view again.
constexpr std::uint32_t kScanPeriodMs = 1000;

}  // namespace

// setup_ reads the member settings_, since the parameter has already been moved from. The window
// callback and the probes both route back to this object through the window's messages.
Station::Station(platform::MessageLoop& loop, StationSettings settings, StationHost& host)
    : settings_(std::move(settings)),
      host_(host),
      setup_(ui::OpenFrontEndSetup("vzmini-cli", settings_.registryFile)),
      window_(loop, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM l) { return OnMessage(m, w, l); }),
      probes_(window_.Handle(), kProbeAnswer) {}

Station::~Station() = default;

// recording_ gates every later Append, so a failed open leaves the station running without a
// record.
bool Station::OpenRecord(const std::string& path, std::string& error) {
  recording_ = record_.Open(path, error);
  return recording_;
}

// Scanning first starts upgrades on ports already present. FinishWhenDone then ends a non-watching
// station at once when nothing started.
void Station::Start() {
  Scan();
  if (settings_.watch) window_.SetTimer(kScanTimer, kScanPeriodMs);
  FinishWhenDone();
}

// Only upgrades still searching are stopped, and their row text is set first; upgrades whose
// handset answered run on. The count returned is how many were stopped, and the station finishes
// once the rest end.
std::size_t Station::TakeNoNewHandsets() {
  takingNew_ = false;
  window_.KillTimer(kScanTimer);
  std::size_t searching = 0;
  for (auto& [port, state] : ports_) {
    auto* running = std::get_if<Running>(&state);
    if (running == nullptr || rows_[running->row].handsetAnswered) continue;
    rows_[running->row].text = "stopped before a handset answered on the port";
    running->child->Stop();
    ++searching;
  }
  FinishWhenDone();
  return searching;
}

platform::LRESULT Station::OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (message) {
    // wParam carries the row index the child was created with.
    case kChildNews: OnChildNews(static_cast<std::size_t>(wParam)); break;
    case kProbeAnswer: OnProbeAnswer(probes_.Take(wParam, lParam)); break;
    case platform::kWmTimer:
      // A timer message already queued when new handsets stopped being taken is ignored, and the
      // timer is not set again.
      if (wParam == kScanTimer && takingNew_) {
        Scan();
        window_.SetTimer(kScanTimer, kScanPeriodMs);
      }
      break;
    default: break;
  }
  // Every message is answered with 0.
  return 0;
}

// Each listed port is started, left or skipped according to its state in ports_. Ports gone from
// the listing are then forgotten unless an upgrade runs on them.
void Station::Scan() {
  // The system's description of its ports gives their USB serial numbers; a .reg file's
  // ports carry theirs in the device instance.
  const auto identities = settings_.registryFile.empty() ? platform::DescribeSerialTtys()
                                                         : std::map<std::string, platform::TtyIdentity>{};
  const PortListing listing = TakePortListing(*setup_.registry, *setup_.profile, identities);
  std::set<std::string> present;
  for (const ListedPort& port : listing.ports) {
    present.insert(port.name);
    const auto known = ports_.find(port.name);
    // A modem-mode handset that is not a candidate is noted once, when its port is first seen, and
    // then ignored while it stays.
    if (port.modemHandset && !port.candidate) {
      if (known == ports_.end()) {
        ports_.emplace(port.name, LeftForSingleRun{});
        const std::string reason =
            "a modem-mode handset (" + port.modemDescription +
            "): left for a single run, which upgrades it as the next phone (vzmini-cli --next 1 FIRMWARE)";
        host_.Note(ui::Printable(port.name) + ": " + ui::Printable(reason));
        left_.push_back({{"port", port.name}, {"reason", reason}});
      }
      continue;
    }
    if (!port.candidate) continue;
    // A new port starts an upgrade, as does a port left for a single run that has since become a
    // candidate. A Running or Ended port does not, so an ended handset left plugged in is not
    // upgraded again by scanning.
    if (known == ports_.end() || std::holds_alternative<LeftForSingleRun>(known->second)) {
      StartUpgrade(port.name, port.identity.serial);
    }
  }
  // A handset whose upgrade is over and whose port has gone was unplugged: the port is free
  // for the next one. A port that goes and comes back while its upgrade runs (the resets of
  // the download switch, the reboot before the NV rebuild) stays that upgrade's.
  std::erase_if(ports_, [&present](const auto& port) {
    return present.count(port.first) == 0 && !std::holds_alternative<Running>(port.second);
  });
  // Cables are probed only in watch mode, since only then do Ended states get a cable watcher.
  if (settings_.watch) ProbeCables();
}

// For port COM3 and no registry file the arguments are --port COM3 --events, then the upgrade
// options, then -- and the firmware path.
std::vector<std::string> Station::ChildArguments(const std::string& port) const {
  std::vector<std::string> args{"--port", port, "--events"};
  if (!settings_.registryFile.empty()) args.insert(args.end(), {"--registry", settings_.registryFile});
  args.insert(args.end(), settings_.upgradeOptions.begin(), settings_.upgradeOptions.end());
  args.insert(args.end(), {"--", settings_.firmware});
  return args;
}

// index is rows_.size() before the push, so it is the new row's position; the child tags its
// messages with it.
void Station::StartUpgrade(const std::string& port, const std::string& serial) {
  HandsetRow row;
  row.port = port;
  row.serial = serial;
  row.started = SteadyClock::now();
  const std::size_t index = rows_.size();
  auto child = std::make_unique<platform::ChildProcess>(window_.Handle(), kChildNews, index);
  std::string error;
  // A child that fails to start still gets an ended row. Its port becomes Ended without a cable,
  // so neither scanning nor probing restarts it until the port disappears and reappears.
  if (!child->Start(settings_.program, ChildArguments(port), error)) {
    row.text = "the upgrade could not start: " + error;
    row.Ended(kExitFailed, row.started);
    rows_.push_back(std::move(row));
    ports_.insert_or_assign(port, Ended{index, std::nullopt, false});
    host_.RowsChanged();
    return;
  }
  rows_.push_back(std::move(row));
  host_.Note(ui::Printable(port) + (serial.empty() ? "" : " (" + ui::Printable(serial) + ")") +
             ": a handset; upgrading it");
  ports_.insert_or_assign(port, Running{index, std::move(child)});
  host_.RowsChanged();
}

void Station::OnChildNews(std::size_t row) {
  // News is ignored when the row's port is gone or now holds another row or state, so a row that
  // no longer owns its port changes nothing.
  const auto port = ports_.find(rows_.at(row).port);
  if (port == ports_.end()) return;
  auto* running = std::get_if<Running>(&port->second);
  if (running == nullptr || running->row != row) return;
  const platform::ChildNews news = running->child->TakeNews();
  const auto now = SteadyClock::now();
  for (const std::string& line : news.lines) {
    // Lines that are not events are skipped.
    if (const auto event = ReadEvent(line)) rows_[row].Apply(*event, now);
  }
  // The end is handled after the last lines, so the row has all its events when it is closed.
  if (news.end) UpgradeEnded(port->second, *news.end);
  host_.RowsChanged();
  FinishWhenDone();
}

void Station::UpgradeEnded(PortState& state, const platform::ChildEnd& end) {
  // running refers into state, so state is replaced only at the end, after the child and row have
  // been used.
  const Running& running = std::get<Running>(state);
  HandsetRow& row = rows_[running.row];
  upgradesCpuMs_ += end.cpuMs;
  // The status as a shell gives it. A run that ended without an exit of its own after the
  // user stopped the upgrades was ended by the stop (on Windows, terminated where the station
  // has no console to send it Ctrl+Break through).
  row.Ended(stoppedAny_ && !end.exited ? kExitInterrupted : platform::ShellStatus(end), SteadyClock::now());
  // For a crash, the last non-empty line of the child's error output is appended to the row text.
  // A tail of "a\nb\n\n" loses its trailing line breaks to become "a\nb", and "b" is kept.
  if (row.result == RowResult::Crashed) {
    // Its last words for a person say more than the exit status.
    std::string messages = running.child->ErrorTail();
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == '\r')) messages.pop_back();
    if (const auto lastLine = messages.rfind('\n'); lastLine != std::string::npos) messages.erase(0, lastLine + 1);
    if (!messages.empty()) row.text += ": " + messages;
  }
  std::string reason;
  // A record that cannot be written is reported to the host, and the port still moves to Ended.
  if (recording_ && !record_.Append(row, settings_.firmware, reason)) host_.RecordLost(row.port, reason);
  Ended ended{running.row, std::nullopt, false};
  // In watch mode the ended port gets a cable watcher, started at the row's end time, which later
  // probe answers feed.
  if (settings_.watch) ended.cable.emplace(row.ended);
  state = std::move(ended);
}

// The probing flag keeps at most one probe per port in flight; it is cleared when the answer
// comes.
void Station::ProbeCables() {
  for (auto& [port, state] : ports_) {
    auto* ended = std::get_if<Ended>(&state);
    if (ended == nullptr || !ended->cable || ended->probing) continue;
    ended->probing = true;
    probes_.Start(port, ended->row);
  }
}

void Station::OnProbeAnswer(const CableProbes::Answer& answer) {
  // Answers that arrive after new handsets stopped being taken are dropped.
  if (!takingNew_) return;
  const std::string port = rows_.at(answer.tag).port;
  const auto known = ports_.find(port);
  auto* ended = known == ports_.end() ? nullptr : std::get_if<Ended>(&known->second);
  // answer.tag is the row the probe was started for; an answer for a port that has moved on to
  // another row or state is dropped.
  if (ended == nullptr || ended->row != answer.tag || !ended->cable) return;
  ended->probing = false;
  // Observe judges from the answer and the time whether another handset is on the cable. Until it
  // does, the next scan probes again.
  if (!ended->cable->Observe(answer.answer, SteadyClock::now())) return;
  host_.Note(ui::Printable(port) + ": another handset on the cable");
  const std::string serial = rows_[answer.tag].serial;  // the cable's converter, which stays
  StartUpgrade(port, serial);
}

// stoppedAny_ stays true once a stop found anything running, so children that end without exiting
// are counted as interrupted. Finishing waits for their news.
void Station::StopUpgrades() {
  stoppedAny_ = stoppedAny_ || RunningCount() > 0;
  for (auto& [port, state] : ports_) {
    if (auto* running = std::get_if<Running>(&state)) running->child->Stop();
  }
}

std::size_t Station::RunningCount() const {
  return static_cast<std::size_t>(std::count_if(ports_.begin(), ports_.end(), [](const auto& port) {
    return std::holds_alternative<Running>(port.second);
  }));
}

// In watch mode the station is done only once it also takes no new handsets.
bool Station::Finished() const { return RunningCount() == 0 && (!settings_.watch || !takingNew_); }

// finished_ makes the host hear of the finish only once, although this is called after every news
// message.
void Station::FinishWhenDone() {
  if (finished_ || !Finished()) return;
  finished_ = true;
  host_.Finished();
}

}  // namespace station
