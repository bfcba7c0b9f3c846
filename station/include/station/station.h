#pragma once
// The service station: every handset the device view lists is upgraded at the same time,
// each by a run of vzmini-cli of its own on its own port (`--port P --events`), so that a
// handset that fails, a cable pulled or a crash in one upgrade never stops or slows another,
// and the engine's process-wide state (time scale, the port's threads, the settings) is never
// shared. Watching, the device view is read again every second and each handset that appears
// is upgraded once; a handset swapped on its cable is taken as new.
//
// The station lives on the loop it is given (the terminal's platform::MessageLoop, or the
// one the desktop program pumps): its scan is a timer of its own window, the upgrades' lines
// and ends and the cable probes' answers arrive there as posts, and it keeps one state per
// port. What changes goes to its host, on the same thread.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/child_process.h"
#include "platform/message_window.h"
#include "station/cable_probes.h"
#include "station/cable_watch.h"
#include "station/handset_row.h"
#include "station/station_record.h"
#include "ui/front_end_setup.h"

namespace station {

struct StationSettings {
  std::string program;       // the vzmini-cli to start for each handset
  std::string firmware;
  std::string registryFile;  // a .reg file for the device view; empty: the system's
  bool watch = false;
  // Given to each handset's run before the firmware (--yes, --verify, --time-scale, ...).
  std::vector<std::string> upgradeOptions;
};

class StationHost {
 public:
  virtual ~StationHost() = default;
  // A line of the station's own: a handset found, one left alone.
  virtual void Note(const std::string& text) = 0;
  // The record file did not take the line of the handset on `port` (`reason` says why).
  virtual void RecordLost(const std::string& port, const std::string& reason) = 0;
  // A row changed, or one was added.
  virtual void RowsChanged() = 0;
  // No upgrade runs and none will start: the station is done.
  virtual void Finished() = 0;
};

class Station {
 public:
  Station(platform::MessageLoop& loop, StationSettings settings, StationHost& host);
  ~Station();  // ends the upgrades still running
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // --record: appends each handset's line to `path` as its upgrade ends.
  bool OpenRecord(const std::string& path, std::string& error);
  // The first scan; watching, the scans that follow.
  void Start();
  // No new handsets from now on; the running upgrades go on. A run on whose port no handset
  // has answered yet is stopped at once (it has touched nothing, and its search may last
  // minutes); their number is returned.
  std::size_t TakeNoNewHandsets();
  // Stops the running upgrades (each closes as EXIT does and ends with its own status).
  void StopUpgrades();

  std::size_t RunningCount() const;
  bool Finished() const;
  // The user stopped upgrades that were running.
  bool StoppedAny() const { return stoppedAny_; }
  // One row per upgrade, in the order they began.
  const std::vector<HandsetRow>& Rows() const { return rows_; }
  // The handsets left alone, with why: [{"port":..., "reason":...}].
  const nlohmann::ordered_json& LeftAlone() const { return left_; }
  long long UpgradesCpuMs() const { return upgradesCpuMs_; }

 private:
  // What the station knows of a port. A port it has not seen, or one that has gone after its
  // upgrade, has none.
  struct Running {  // its handset's upgrade runs
    std::size_t row = 0;
    std::unique_ptr<platform::ChildProcess> child;
  };
  struct Ended {  // its handset's upgrade has ended; the port stays taken until it goes
    std::size_t row = 0;
    std::optional<CableWatch> cable;  // watching: its cable, for a swapped handset
    bool probing = false;             // a probe of the cable is under way
  };
  struct LeftForSingleRun {};  // a modem-mode handset, left for a single run
  using PortState = std::variant<Running, Ended, LeftForSingleRun>;

  enum Message : platform::UINT {
    kChildNews = platform::kWmUser + 1,  // wParam: the upgrade's row
    kProbeAnswer,                        // CableProbes' answer
  };
  enum Timer : platform::UINT { kScanTimer = 1 };

  platform::LRESULT OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  // Reads the device view and starts an upgrade for each handset not seen before.
  void Scan();
  void StartUpgrade(const std::string& port, const std::string& serial);
  std::vector<std::string> ChildArguments(const std::string& port) const;
  void OnChildNews(std::size_t row);
  void UpgradeEnded(PortState& state, const platform::ChildEnd& end);
  // Watching: probes the cables of the ports whose upgrade has ended; a new handset on one is
  // upgraded.
  void ProbeCables();
  void OnProbeAnswer(const CableProbes::Answer& answer);
  void FinishWhenDone();

  StationSettings settings_;
  StationHost& host_;
  ui::FrontEndSetup setup_;  // the settings and the device view, read afresh at every scan
  StationRecord record_;
  bool recording_ = false;
  std::vector<HandsetRow> rows_;
  std::map<std::string, PortState> ports_;
  nlohmann::ordered_json left_ = nlohmann::ordered_json::array();
  long long upgradesCpuMs_ = 0;
  bool takingNew_ = true;
  bool stoppedAny_ = false;
  bool finished_ = false;
  // Last: destroyed first, so that nothing arrives while the rest goes.
  platform::MessageWindow window_;
  CableProbes probes_;
};

}  // namespace station
