// The simulated handset of the worker path: the AT dialogue, the download loader, resets and
// the reboot, on a DeviceLoop.
#pragma once

#include <string>

#include "at_responder.h"
#include "device_loop.h"
#include "download_loader.h"
#include "options.h"
#include "registry_file.h"
#include "sim_report.h"

namespace vzsim {

class Handset : private DeviceLoop::Client {
 public:
  explicit Handset(const SimOptions& options);

  // Runs until the scenario ends or `stop_fd` becomes readable (a signal arrived).
  // Returns the exit code: 0 done, 1 system failure.
  int run(int stop_fd);

 private:
  // What to do once the product has closed the port after the scenario's last reply.
  enum class AfterClose { Nothing, Reboot, End };

  void on_input(const unsigned char* data, size_t size, unsigned speed) override;
  void on_port_closed() override { line_.clear(); }
  Clock::time_point on_turn(Clock::time_point now) override;

  bool start();
  void finish();
  void take_bytes(const unsigned char* data, size_t size, unsigned speed);
  void take_command(const std::string& command, unsigned speed);
  void finish_download();
  void wait_for_close(AfterClose action);
  void write_report();
  bool speed_answered(unsigned speed) const;

  SimOptions options_;
  DeviceLoop loop_;
  AtResponder at_;
  DownloadLoader loader_;
  SimReport report_;
  RegistryEntry registry_entry_;

  std::string line_;      // AT command being received
  unsigned last_speed_ = 0;
  AfterClose after_close_ = AfterClose::Nothing;
  Clock::time_point close_deadline_{};
  bool cable_pulling_ = false;  // a cable pull is under way: input is dropped
  bool failed_ = false;         // the .reg or report file could not be written
};

}  // namespace vzsim
