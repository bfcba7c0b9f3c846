#pragma once
// vzmini-cli --all and --watch: the service station. Every handset the device view lists is
// upgraded at the same time, each by a run of vzmini-cli of its own on its own port, so that
// a handset that fails, a cable pulled or a crash in one upgrade never stops or slows
// another, and the engine's process-wide state (time scale, the port's threads, the
// settings) is never shared. With --watch the device view is read again about every second
// and each handset that appears is upgraded once.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "cable_probes.h"
#include "cable_watch.h"
#include "handset_row.h"
#include "options.h"
#include "platform/child_process.h"
#include "platform/interrupt_watch.h"
#include "platform/message_window.h"
#include "station_display.h"
#include "station_record.h"
#include "ui/front_end_setup.h"

namespace cli {

class StationRun {
 public:
  StationRun(const Options& options, std::string program) : options_(options), program_(std::move(program)) {}
  // Runs until every upgrade has ended; the process's exit status.
  int Run();

 private:
  // What the station knows of a port. A port it has not seen, or one that has gone after its
  // upgrade, has none.
  struct Running {  // its handset's upgrade runs
    std::size_t row = 0;
    std::unique_ptr<platform::ChildProcess> child;
  };
  struct Ended {  // its handset's upgrade has ended; the port stays taken until it goes
    std::size_t row = 0;
    std::optional<CableWatch> cable;  // --watch: its cable, for a swapped handset
    bool probing = false;             // a probe of the cable is under way
  };
  struct LeftAlone {};  // a modem-mode handset, left for a single run
  using PortState = std::variant<Running, Ended, LeftAlone>;

  // The station's own messages and timers, on its loop.
  enum Message : platform::UINT {
    kChildNews = platform::kWmUser + 1,  // wParam: the upgrade's row
    kProbeAnswer,                        // CableProbes' answer
    kInterrupt,
    kHangUp,
  };
  enum Timer : platform::UINT { kScanTimer = 1, kRedrawTimer };

  int Execute();
  platform::LRESULT OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  void OnTimer(platform::UINT timer);
  // Reads the device view and starts an upgrade for each handset not seen before.
  void Scan();
  void StartUpgrade(const std::string& port, const std::string& serial);
  std::vector<std::string> ChildArguments(const std::string& port) const;
  void OnChildNews(std::size_t row);
  void UpgradeEnded(PortState& state, const platform::ChildEnd& end);
  // --watch: probes the cables of the ports whose upgrade has ended; a new handset on one is
  // upgraded.
  void ProbeCables();
  void OnProbeAnswer(const CableProbes::Answer& answer);
  // SIGINT or SIGTERM: no new handsets; a second one stops the running upgrades, after the
  // exit question when a user is at the terminal.
  void OnInterrupt();
  void StopUpgrades();
  std::size_t RunningCount() const;
  // Ends the loop once nothing is left to wait for.
  void QuitWhenDone();
  int ExitStatus() const;
  void PrintResult(int exitStatus);

  const Options& options_;
  std::string program_;
  std::string registryFile_;
  ui::FrontEndSetup setup_;  // the settings and the device view, read afresh at every scan
  std::FILE* human_ = stdout;
  std::unique_ptr<StationDisplay> display_;
  StationRecord record_;
  bool recording_ = false;

  // The loop's pieces, while it runs.
  platform::MessageLoop* loop_ = nullptr;
  platform::MessageWindow* window_ = nullptr;
  platform::InterruptWatch* watch_ = nullptr;
  CableProbes* probes_ = nullptr;

  std::vector<HandsetRow> rows_;  // one per upgrade, in the order they began
  std::map<std::string, PortState> ports_;
  nlohmann::ordered_json left_ = nlohmann::ordered_json::array();
  std::string failureText_;  // why the station could not run, for --json
  long long upgradesCpuMs_ = 0;

  int interrupts_ = 0;
  bool stopped_ = false;     // the user stopped the running upgrades
  bool stoppedAny_ = false;  // ... and at least one was running
  bool inIsTerminal_ = false;
};

}  // namespace cli
