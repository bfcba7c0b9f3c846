// The simulated handset: a pseudo-terminal published under a link, the AT dialogue, the
// download loader, resets and the reboot, all driven from one event loop.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "at_responder.h"
#include "download_loader.h"
#include "line_pacer.h"
#include "options.h"
#include "pty_device.h"
#include "registry_file.h"
#include "sim_report.h"

namespace vzsim {

class Handset {
 public:
  explicit Handset(const SimOptions& options);

  // Runs until the scenario ends or `stop_fd` becomes readable (a signal arrived).
  // Returns the exit code: 0 done, 1 system failure.
  int run(int stop_fd);

 private:
  struct Timer {
    Clock::time_point due;
    std::function<void()> action;
  };
  // What to do once the product has closed the port after the scenario's last reply.
  enum class AfterClose { Nothing, Reboot, End };

  bool start();
  void finish();
  bool plug_in();
  void unplug();
  void after(std::chrono::milliseconds delay, std::function<void()> action);
  void when_sent(std::function<void()> action);
  void run_due_timers(Clock::time_point now);
  void deliver_output(Clock::time_point now);
  void read_input(Clock::time_point now);
  void take_bytes(const unsigned char* data, size_t size, unsigned speed);
  void take_command(const std::string& command, unsigned speed);
  void send(const std::string& text);
  void send(const Bytes& bytes, Clock::time_point not_before);
  void finish_download();
  void wait_for_close(AfterClose action);
  void write_report();
  bool speed_answered(unsigned speed) const;

  SimOptions options_;
  PtyDevice pty_;
  AtResponder at_;
  DownloadLoader loader_;
  SimReport report_;
  OutputPacer output_;
  InputPacer input_;
  RegistryEntry registry_entry_;

  std::vector<Timer> timers_;
  Bytes unsent_;          // due bytes the pseudo-terminal did not take yet
  std::string line_;      // AT command being received
  unsigned last_speed_ = 0;
  bool slave_open_ = false;
  AfterClose after_close_ = AfterClose::Nothing;
  Clock::time_point close_deadline_{};
  bool ended_ = false;
  bool cable_pulling_ = false;  // a cable pull is under way: input is dropped
  bool failed_ = false;
};

}  // namespace vzsim
