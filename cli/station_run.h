#pragma once
// vzmini-cli --all and --watch: the service station on a terminal. The station's own code
// (station::Station) upgrades the handsets; this shows their rows, takes Ctrl+C and SIGTERM
// through the interrupt watch (the first takes no new handsets, a second stops the running
// upgrades after the exit question a single run asks), and prints the summary and --json.
#include <cstdio>
#include <memory>
#include <string>

#include "options.h"
#include "platform/interrupt_watch.h"
#include "platform/message_window.h"
#include "station/station.h"
#include "station_display.h"

namespace cli {

class StationRun : private station::StationHost {
 public:
  StationRun(const Options& options, std::string program) : options_(options), program_(std::move(program)) {}
  // Runs until every upgrade has ended; the process's exit status.
  int Run();

 private:
  enum Message : platform::UINT { kInterrupt = platform::kWmUser + 1, kHangUp };
  enum Timer : platform::UINT { kRedrawTimer = 1 };

  int Execute();
  station::StationSettings Settings(const std::string& registryFile) const;
  platform::LRESULT OnMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  void Note(const std::string& text) override;
  void RecordLost(const std::string& port, const std::string& reason) override;
  void RowsChanged() override;
  void Finished() override;
  // SIGINT or SIGTERM: no new handsets; a second one stops the running upgrades, after the
  // exit question when a user is at the terminal.
  void OnInterrupt();
  void StopUpgrades();
  int ExitStatus() const;
  // --json: the upgrades' outcome (from `status`), and the process's exit status.
  void PrintResult(int status, int exitStatus);

  const Options& options_;
  std::string program_;
  std::FILE* human_ = stdout;
  std::unique_ptr<StationDisplay> display_;
  std::string failureText_;  // why the station could not run, for --json

  // While the loop runs.
  platform::MessageLoop* loop_ = nullptr;
  platform::MessageWindow* window_ = nullptr;
  platform::InterruptWatch* watch_ = nullptr;
  station::Station* station_ = nullptr;
  // What the station did, kept for the summary once it is gone.
  std::vector<station::HandsetRow> rows_;
  nlohmann::ordered_json left_ = nlohmann::ordered_json::array();
  long long upgradesCpuMs_ = 0;
  bool stoppedAny_ = false;
  bool recordLost_ = false;  // a record line could not be written: the exit status says so

  int interrupts_ = 0;
  bool stopped_ = false;  // the user stopped the running upgrades
  bool inIsTerminal_ = false;
};

}  // namespace cli
