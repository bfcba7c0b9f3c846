#include "handset.h"

#include <unistd.h>

#include <cstdio>

namespace vzsim {
namespace {

using std::chrono::milliseconds;

// A hang-up discards what the product has not read yet: after its last reply the handset
// gives the product this long (to read the reply and, after the download switch, to raise
// its speed) before it resets or the cable is pulled.
constexpr milliseconds kResetLead{100};
// The longest the handset waits for the product to close the port after its last reply.
constexpr milliseconds kCloseWait{3000};
// How often the handset looks whether the product has closed the port after the last reply.
constexpr milliseconds kClosedPoll{2};
// The gap between the two pieces of a split reply.
constexpr milliseconds kSplitGap{20};

}  // namespace

Handset::Handset(const SimOptions& options)
    : options_(options),
      factory_versions_(HandsetVersions::of(options)),
      loop_(absolute_path(options.link_path), options.line_rate, std::chrono::milliseconds(options.latency_timer_ms)) {
  power_on();
  options_.link_path = loop_.link_path();
  if (options_.usb_serial.empty()) options_.usb_serial = default_usb_serial(options_.link_path);
  registry_entry_ = {options_.link_path, options_.usb_serial};
  loop_.set_client(*this);
}

bool Handset::start() {
  // The .reg file first: once the link is there, everything is ready.
  if (!options_.registry_out.empty()) {
    std::string error;
    if (!registry_add(options_.registry_out, registry_entry_, !options_.registry_append, error)) {
      std::fprintf(stderr, "vzmini-sim: %s\n", error.c_str());
      failed_ = true;
      return false;
    }
  }
  if (!loop_.plug_in()) return false;
  std::printf("vzmini-sim: handset on %s (%s)\n", options_.link_path.c_str(), loop_.slave_path().c_str());
  std::fflush(stdout);
  return true;
}

void Handset::finish() {
  loop_.unplug();
  if (!options_.registry_out.empty()) {
    std::string error;
    if (!registry_remove(options_.registry_out, registry_entry_, error)) {
      std::fprintf(stderr, "vzmini-sim: %s\n", error.c_str());
      failed_ = true;
    }
  }
  write_report();
}

void Handset::write_report() {
  if (options_.report_path.empty()) return;
  std::string error;
  if (!write_file_atomically(options_.report_path, report_.to_json(*loader_), error)) {
    std::fprintf(stderr, "vzmini-sim: %s\n", error.c_str());
    failed_ = true;
  }
}

bool Handset::speed_answered(unsigned speed) const {
  if (at_->phase() != HandsetPhase::Normal) return speed == 460800;
  switch (options_.speeds) {
    case AnswerSpeeds::Only115200: return speed == 115200;
    case AnswerSpeeds::Only460800: return speed == 460800;
    default: return speed == 115200 || speed == 460800;
  }
}

void Handset::on_input(const unsigned char* data, size_t size, unsigned speed) {
  if (absent_) return;  // nobody is there to hear it
  report_.saw_speed(speed);
  if (speed != last_speed_) line_.clear();
  last_speed_ = speed;
  take_bytes(data, size, speed);
}

void Handset::take_bytes(const unsigned char* data, size_t size, unsigned speed) {
  if (cable_pulling_) return;  // the plug is on its way out: nothing reaches the handset any more
  for (size_t i = 0; i < size; ++i) {
    if (at_->phase() == HandsetPhase::Loader) {
      for (LoaderReply& r : loader_->receive(data + i, size - i)) {
        loop_.send(r.first, Clock::now());
        if (!r.second.empty()) loop_.send(r.second, Clock::now() + kSplitGap);
        if (r.pull_cable) {
          cable_pulling_ = true;
          loop_.when_sent([this] {
            loop_.after(kResetLead, [this] {
              report_.outcome = "cable_pulled";
              loop_.unplug();
              loop_.end();
            });
          });
        }
        if (r.finished) finish_download();
      }
      return;
    }
    if (!speed_answered(speed)) {
      report_.ignored_bytes += size - i;
      line_.clear();
      return;
    }
    const char c = static_cast<char>(data[i]);
    if (c == '\r' || c == '\n') {
      if (!line_.empty()) take_command(line_, speed);
      line_.clear();
    } else if (line_.size() < 512) {
      line_.push_back(c);
    }
  }
}

void Handset::take_command(const std::string& command, unsigned speed) {
  report_.at_commands.push_back({command, speed});
  AtAction action = at_->handle(command);
  if (at_->phase() == HandsetPhase::Loader) loader_.emplace(options_);  // "+START": a new download
  loop_.send(action.reply);
  if (action.reset_after) {
    loop_.when_sent([this] {
      loop_.after(kResetLead, [this] {
        loop_.unplug();
        ++report_.resets;
        loop_.after(milliseconds(scaled_ms(options_, options_.reset_delay_ms)), [this] { loop_.plug_in(); });
      });
    });
  }
  if (action.nvm_build) {
    report_.nvm_build = true;
    if (awaiting_nvm_build_) {
      awaiting_nvm_build_ = false;
      report_.outcome = "completed_nv_rebuild";
      wait_for_close(AfterClose::Complete);
    }
  }
}

void Handset::finish_download() {
  const std::string image_nv = loader_->image_nv_text();
  report_.nv_rebuild_needed = !image_nv.empty() && image_nv != options_.nv;
  if (report_.nv_rebuild_needed) {
    wait_for_close(AfterClose::Reboot);
  } else {
    report_.outcome = "completed";
    wait_for_close(AfterClose::Complete);
  }
}

void Handset::wait_for_close(AfterClose action) {
  after_close_ = action;
  close_deadline_ = Clock::now() + kCloseWait;
}

// After the upgrade's last reply: once the product has closed the port (or the wait is
// over) and the reply has gone out, the upgrade is complete or the handset reboots.
Clock::time_point Handset::on_turn(Clock::time_point now) {
  if (after_close_ == AfterClose::Nothing || !loop_.plugged_in()) return Clock::time_point::max();
  if ((loop_.port_open() && now < close_deadline_) || loop_.sending()) return now + kClosedPoll;
  const AfterClose action = after_close_;
  after_close_ = AfterClose::Nothing;
  if (action == AfterClose::Complete) {
    complete_upgrade();
  } else {
    awaiting_nvm_build_ = true;
    reboot([] {});
  }
  return Clock::time_point::max();
}

// Without --stay the scenario ends here. A handset that stays reboots as after the finish
// (after the NV rebuild it has rebooted already) and is then ready for the next upgrade.
void Handset::complete_upgrade() {
  ++report_.upgrades_completed;
  if (!options_.stay) {
    loop_.end();
    return;
  }
  // It boots the firmware it received.
  if (!options_.keep_versions) {
    received_versions(loader_->image(), loader_->mode() == 1, loader_->image_nv_text(), HandsetVersions::of(options_))
        .apply_to(options_);
  }
  auto back = [this] {
    power_on();
    swap_after_upgrade();
  };
  if (report_.outcome == "completed") reboot(back);
  else back();
}

void Handset::reboot(std::function<void()> then) {
  loop_.unplug();
  ++report_.reboots;
  at_->reboot();
  loop_.after(milliseconds(scaled_ms(options_, options_.reboot_delay_ms)), [this, then = std::move(then)] {
    if (loop_.plug_in()) then();
  });
}

// The handset as it is switched on: in normal mode, with nothing of an upgrade under way.
void Handset::power_on() {
  at_.emplace(options_);
  if (!loader_) loader_.emplace(options_);
  line_.clear();
  awaiting_nvm_build_ = false;
}

void Handset::swap_after_upgrade() {
  if (!options_.swap_after_ms) return;
  const unsigned timer = ++swap_timer_;
  loop_.after(milliseconds(scaled_ms(options_, *options_.swap_after_ms)), [this, timer] {
    if (timer == swap_timer_) swap();
  });
}

// A technician swaps the handset on the cable. The USB serial converter is in the cable: the
// pseudo-terminal and the link stay, only nobody answers for the gap; then another handset
// answers, as switched on.
void Handset::swap() {
  ++swap_timer_;
  const unsigned gap = ++gap_timer_;
  ++report_.swaps;
  absent_ = true;
  factory_versions_.apply_to(options_);  // the other handset runs what the program was started with
  after_close_ = AfterClose::Nothing;
  loop_.drop_output();
  line_.clear();
  loop_.after(milliseconds(scaled_ms(options_, options_.swap_gap_ms)), [this, gap] {
    if (gap != gap_timer_) return;
    absent_ = false;
    power_on();
  });
}

int Handset::run(int stop_fd, int swap_fd) {
  if (swap_fd >= 0) {
    loop_.watch(swap_fd, [this, swap_fd] {
      char bytes[16];
      while (read(swap_fd, bytes, sizeof bytes) > 0) {
      }
      swap();
    });
  }
  if (start()) loop_.run(stop_fd);
  finish();
  return failed_ || loop_.failed() ? 1 : 0;
}

}  // namespace vzsim
