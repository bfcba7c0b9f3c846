#include "modem_handset.h"

#include <algorithm>
#include <cstdio>

namespace vzsim {
namespace {

using std::chrono::milliseconds;

// After the answer that restarts it (or the block that pulls the cable), the handset stays on
// the bus this long (scaled): a hang-up discards what the product has not read yet.
constexpr unsigned kRestartLeadMs = 100;
// How long an answer that restarts the handset waits for the product to read it (scaled).
constexpr unsigned kAnswerReadBoundMs = 2000;
// The scenario is over once flash has been written and the product has then left the port
// closed this long (scaled). Longer than the product's pause of 3000 ms between programming
// and opening the port again for the directory erase.
constexpr unsigned kIdleEndMs = 5000;
}  // namespace

ModemHandset::ModemHandset(const SimOptions& options)
    : options_(options), loop_(absolute_path(options.link_path), 0, std::chrono::milliseconds(options.latency_timer_ms)), input_(*this) {
  options_.link_path = loop_.link_path();
  registry_entry_.port_name = options_.link_path;
  registry_entry_.description = options_.modem.description;
  enter(options_.modem.loader_only ? ModemMode::Loader : ModemMode::Mmi);
  closed_since_ = Clock::now();
  loop_.set_client(*this);
}

milliseconds ModemHandset::scaled(unsigned ms) const { return milliseconds(scaled_ms(options_, ms)); }

bool ModemHandset::start() {
  // The .reg file first: once the link is there, everything is ready.
  if (!options_.registry_out.empty()) {
    std::string error;
    if (!registry_add_modem(options_.registry_out, registry_entry_, !options_.registry_append, error)) {
      std::fprintf(stderr, "vzmini-sim: %s\n", error.c_str());
      failed_ = true;
      return false;
    }
  }
  if (!loop_.plug_in()) return false;
  std::printf("vzmini-sim: modem handset on %s (%s)\n", options_.link_path.c_str(), loop_.slave_path().c_str());
  std::fflush(stdout);
  return true;
}

void ModemHandset::finish() {
  loop_.unplug();
  std::string error;
  if (!options_.registry_out.empty() && !registry_remove_modem(options_.registry_out, registry_entry_, error)) {
    std::fprintf(stderr, "vzmini-sim: %s\n", error.c_str());
    failed_ = true;
  }
  if (!options_.report_path.empty() &&
      !write_file_atomically(options_.report_path, report_.to_json(mode_, flash_), error)) {
    std::fprintf(stderr, "vzmini-sim: %s\n", error.c_str());
    failed_ = true;
  }
}

int ModemHandset::run(int stop_fd) {
  if (start()) loop_.run(stop_fd);
  finish();
  return failed_ || loop_.failed() ? 1 : 0;
}

void ModemHandset::enter(ModemMode mode) {
  mode_ = mode;
  // The loader takes the product's bytes as a busy USB device does: one write at a time, when
  // it is ready for it.
  loop_.set_sender_held(mode == ModemMode::Loader && !options_.modem.silent);
  input_.reset();
  input_.set_loader(mode == ModemMode::Loader);
}

void ModemHandset::send(const Bytes& bytes) {
  if (!options_.modem.silent) loop_.send(bytes, Clock::now());
}

void ModemHandset::on_input(const unsigned char* data, size_t size, unsigned speed) {
  report_.saw_speed(speed);
  speed_ = speed;
  if (cable_pulling_) return;
  input_.feed(data, size);
}

void ModemHandset::on_port_closed() {
  input_.reset();
  closed_since_ = Clock::now();
}

void ModemHandset::on_line(const std::string& line) {
  if (cable_pulling_) return;
  report_.at_commands.push_back({line, speed_});
  if (options_.modem.silent) return;
  const ModemAtAction action = modem_at_answer(options_.modem, mode_, line);
  send(Bytes(action.reply.begin(), action.reply.end()));
  report_.usb_download |= action.usb_download;
  report_.dir_erase |= action.dir_erase;
  report_.sys_reset |= action.sys_reset;
  if (action.restart) restart(mode_ == ModemMode::Mmi ? ModemMode::Loader : ModemMode::Mmi);
}

void ModemHandset::on_packet(const ModemPacket& packet, const Bytes& data) {
  if (cable_pulling_) return;
  if (mode_ == ModemMode::Mmi) {
    // MMI mode speaks no packets.
    report_.ignored_bytes += kModemPacketSize + data.size();
    return;
  }
  if (std::string fault = modem_packet_fault(packet); !fault.empty()) {
    report_.bad_packets.push_back({packet, fault});
    return;
  }
  switch (packet.command) {
    case kModemReadBlock: {
      report_.reads.push_back({packet.address, packet.argument});
      const std::string text = packet.address == kModemBootTextAddress ? options_.modem.boot + "DW_VER" : "DW_LOADER";
      Bytes answer(packet.argument, 0);
      std::copy_n(text.begin(), std::min(text.size(), answer.size()), answer.begin());
      send(answer);
      break;
    }
    case kModemEraseSector:
      erase(packet.argument);
      break;
    case kModemWriteBlock:
      flash_.write(packet.address, data);
      if (options_.modem.pull_cable && flash_.blocks().size() == *options_.modem.pull_cable) pull_cable();
      break;
  }
}

// Erasing takes its time, one sector after the other; until the erases taken so far are
// done the loader takes nothing more (see on_turn).
void ModemHandset::erase(unsigned sector) {
  flash_.erase(sector);
  const unsigned ms = sector < 4 ? options_.modem.sector_erase_ms / 4 : options_.modem.sector_erase_ms;
  erased_at_ = std::max(erased_at_, Clock::now()) + scaled(ms);
}

void ModemHandset::on_head(const Bytes& head) {
  if (cable_pulling_) return;
  report_.head = head;
  ++report_.heads;
}

// Restarts once the answer has gone out: off the bus for the restart delay, then back under
// the same link in the other mode.
void ModemHandset::restart(ModemMode into) {
  if (restarting_) return;
  restarting_ = true;
  loop_.when_taken(scaled(kAnswerReadBoundMs), [this, into] {
    loop_.after(scaled(kRestartLeadMs), [this, into] {
      loop_.unplug();
      loop_.after(scaled(options_.modem.restart_delay_ms), [this, into] {
        enter(into);
        report_.restarts.push_back(into);
        restarting_ = false;
        closed_since_ = Clock::now();
        loop_.plug_in();
      });
    });
  });
}

void ModemHandset::pull_cable() {
  cable_pulling_ = true;
  input_.reset();
  loop_.after(scaled(kRestartLeadMs), [this] {
    report_.outcome = "cable_pulled";
    loop_.unplug();
    loop_.end();
  });
}

Clock::time_point ModemHandset::on_turn(Clock::time_point now) {
  if (mode_ == ModemMode::Loader && !restarting_ && !cable_pulling_ && loop_.port_open()) {
    if (now < erased_at_) return erased_at_;
    // Ready for more: the product's next write comes through once it writes.
    loop_.let_sender_write();
    return Clock::time_point::max();
  }
  if (options_.modem.silent || cable_pulling_ || restarting_ || !loop_.plugged_in() || flash_.blocks().empty() ||
      loop_.port_open())
    return Clock::time_point::max();
  const Clock::time_point end_at = closed_since_ + scaled(kIdleEndMs);
  if (now < end_at) return end_at;
  report_.outcome = "completed";
  loop_.end();
  return Clock::time_point::max();
}

}  // namespace vzsim
