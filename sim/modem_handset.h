// The modem-mode handset (--modem): an older handset that shows up as a USB modem. In MMI
// mode it answers the product's AT probes and version questions; AT+MMI="USB_DOWNLOAD"
// restarts it into its flash loader, which reads, erases and writes flash on command
// packets and answers the probes too; AT+SYSReset restarts it back. It runs on a DeviceLoop.
#pragma once

#include <string>

#include "device_loop.h"
#include "modem_at_responder.h"
#include "modem_flash.h"
#include "modem_input.h"
#include "modem_report.h"
#include "options.h"
#include "registry_file.h"

namespace vzsim {

class ModemHandset : private DeviceLoop::Client, private ModemInput::Sink {
 public:
  explicit ModemHandset(const SimOptions& options);

  // Runs until the scenario ends or `stop_fd` becomes readable (a signal arrived).
  // Returns the exit code: 0 done, 1 system failure.
  int run(int stop_fd);

 private:
  void on_input(const unsigned char* data, size_t size, unsigned speed) override;
  void on_port_closed() override;
  Clock::time_point on_turn(Clock::time_point now) override;

  void on_line(const std::string& line) override;
  void on_packet(const ModemPacket& packet, const Bytes& data) override;
  void on_head(const Bytes& head) override;

  bool start();
  void finish();
  void enter(ModemMode mode);
  void restart(ModemMode into);
  void pull_cable();
  void erase(unsigned sector);
  void send(const Bytes& bytes);
  std::chrono::milliseconds scaled(unsigned ms) const;

  SimOptions options_;
  DeviceLoop loop_;
  ModemInput input_;
  ModemFlash flash_;
  ModemReport report_;
  ModemRegistryEntry registry_entry_;

  ModemMode mode_ = ModemMode::Mmi;
  unsigned speed_ = 0;              // line speed of the bytes being taken
  bool restarting_ = false;         // a restart is under way
  bool cable_pulling_ = false;      // the cable is on its way out: input is dropped
  Clock::time_point closed_since_;  // when the port was last seen closed (or the handset came back)
  Clock::time_point erased_at_;     // when the erases taken so far are done
  bool failed_ = false;             // the .reg or report file could not be written
};

}  // namespace vzsim
