// The simulated handset of the worker path: the AT dialogue, the download loader, resets and
// the reboot, on a DeviceLoop.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "at_responder.h"
#include "device_loop.h"
#include "download_loader.h"
#include "options.h"
#include "received_versions.h"
#include "registry_file.h"
#include "sim_report.h"

namespace vzsim {

class Handset : private DeviceLoop::Client {
 public:
  explicit Handset(const SimOptions& options);

  // Runs until the scenario ends or `stop_fd` becomes readable (a signal arrived). Whenever
  // `swap_fd` becomes readable (when not -1), the handset behind the cable is swapped at once.
  // Returns the exit code: 0 done, 1 system failure.
  int run(int stop_fd, int swap_fd);

 private:
  // What to do once the product has closed the port after the upgrade's last reply.
  enum class AfterClose { Nothing, Reboot, Complete };

  void on_input(const unsigned char* data, size_t size, unsigned speed) override;
  void on_port_closed() override { line_.clear(); }
  Clock::time_point on_turn(Clock::time_point now) override;

  bool start();
  void finish();
  void take_bytes(const unsigned char* data, size_t size, unsigned speed);
  void take_command(const std::string& command, unsigned speed);
  void finish_download();
  void wait_for_close(AfterClose action);
  void complete_upgrade();
  void reboot(std::function<void()> then);
  void power_on();
  void swap_after_upgrade();
  void swap();
  void write_report();
  bool speed_answered(unsigned speed) const;

  SimOptions options_;  // its version answers change with the firmware it runs
  const HandsetVersions factory_versions_;  // as the program was started: a swapped-in handset runs these
  DeviceLoop loop_;
  std::optional<AtResponder> at_;       // made anew when the handset is switched on
  std::optional<DownloadLoader> loader_;  // made anew for every download: the report shows the last
  SimReport report_;
  RegistryEntry registry_entry_;

  std::string line_;      // AT command being received
  unsigned last_speed_ = 0;
  AfterClose after_close_ = AfterClose::Nothing;
  Clock::time_point close_deadline_{};
  bool cable_pulling_ = false;  // a cable pull is under way: input is dropped
  bool awaiting_nvm_build_ = false;  // rebooted for the NV rebuild, which completes the upgrade
  bool absent_ = false;         // swapped: no handset behind the cable
  unsigned swap_timer_ = 0;     // the pending swap after an upgrade (older ones are void)
  unsigned gap_timer_ = 0;      // the end of the latest swap's gap (older ones are void)
  bool failed_ = false;         // the .reg or report file could not be written
};

}  // namespace vzsim
