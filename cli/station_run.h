#pragma once
// vzmini-cli --all and --watch: the service station. Every handset the device view lists is
// upgraded at the same time, each by a run of vzmini-cli of its own on its own port, so that
// a handset that fails, a cable pulled or a crash in one upgrade never stops or slows
// another, and the engine's process-wide state (time scale, the port's threads, the
// settings) is never shared. With --watch the device view is read again about every second
// and each handset that appears is upgraded once.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cable_watch.h"
#include "handset_row.h"
#include "options.h"
#include "ui/front_end_setup.h"
#include "station_child.h"
#include "station_display.h"
#include "station_record.h"

namespace cli {

class StationRun {
 public:
  StationRun(const Options& options, std::string program) : options_(options), program_(std::move(program)) {}
  // Runs until every upgrade has ended; the process's exit status.
  int Run();

 private:
  struct Upgrade {
    std::size_t row = 0;
    std::unique_ptr<StationChild> child;
  };

  int Execute();
  // Reads the device view and starts an upgrade for each handset not seen before.
  void Scan();
  void StartUpgrade(const std::string& port, const std::string& serial);
  // --watch: probes the cables of the ports whose upgrade has ended; a new handset on one is
  // upgraded.
  void WatchCables(const std::map<std::string, std::string>& serials);
  std::vector<std::string> ChildArguments(const std::string& port) const;
  // Waits for the next thing to happen, at most until `deadline`.
  void WaitOnce(std::chrono::steady_clock::time_point deadline);
  void Reap();
  void OnInterrupt();
  void OnAnswer();
  void StopUpgrades();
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

  std::vector<HandsetRow> rows_;
  std::map<std::string, Upgrade> running_;        // by port
  std::map<std::string, std::size_t> handled_;    // ports whose handset has had its upgrade, by port
  std::map<std::string, CableWatch> cables_;      // --watch: those ports' cables, for a swapped handset
  std::set<std::string> leftAlone_;               // modem-mode handsets, said once
  nlohmann::ordered_json left_ = nlohmann::ordered_json::array();
  std::string failureText_;  // why the station could not run, for --json

  int interrupts_ = 0;
  bool asking_ = false;      // the exit question waits for its answer on the terminal
  bool stopped_ = false;     // the user stopped the running upgrades
  bool stoppedAny_ = false;  // ... and at least one was running
  bool inIsTerminal_ = false;
};

}  // namespace cli
