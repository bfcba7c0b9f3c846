#include "handset.h"

#include <poll.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "pty_speed.h"

namespace vzsim {
namespace {

using std::chrono::milliseconds;

// A hang-up discards what the product has not read yet: after its last reply the handset
// gives the product this long (to read the reply and, after the download switch, to raise
// its speed) before it resets or the cable is pulled.
constexpr milliseconds kResetLead{100};
// The longest the handset waits for the product to close the port after its last reply.
constexpr milliseconds kCloseWait{3000};
// How often the handset looks whether a closed port has been opened again.
constexpr milliseconds kClosedPoll{2};
// The gap between the two pieces of a split reply.
constexpr milliseconds kSplitGap{20};

std::string absolute(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

std::string default_usb_serial(const std::string& link) {
  char text[16];
  std::snprintf(text, sizeof text, "VZ%08X",
                static_cast<unsigned>(crc32(0L, reinterpret_cast<const Bytef*>(link.data()), static_cast<uInt>(link.size()))));
  return text;
}

}  // namespace

Handset::Handset(const SimOptions& options)
    : options_(options),
      at_(options_),
      loader_(options_),
      output_(options.line_rate),
      input_(options.line_rate) {
  options_.link_path = absolute(options_.link_path);
  if (options_.usb_serial.empty()) options_.usb_serial = default_usb_serial(options_.link_path);
  registry_entry_ = {options_.link_path, options_.usb_serial};
}

bool Handset::plug_in() {
  std::string error;
  if (!pty_.attach(options_.link_path, error)) {
    std::fprintf(stderr, "vzmini-sim: %s\n", error.c_str());
    failed_ = true;
    return false;
  }
  slave_open_ = false;
  return true;
}

void Handset::unplug() {
  pty_.detach(options_.link_path);
  output_.clear();
  unsent_.clear();
  line_.clear();
  slave_open_ = false;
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
  if (!plug_in()) return false;
  std::printf("vzmini-sim: handset on %s (%s)\n", options_.link_path.c_str(), pty_.slave_path().c_str());
  std::fflush(stdout);
  return true;
}

void Handset::finish() {
  unplug();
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
  if (!write_file_atomically(options_.report_path, report_.to_json(loader_), error)) {
    std::fprintf(stderr, "vzmini-sim: %s\n", error.c_str());
    failed_ = true;
  }
}

void Handset::after(milliseconds delay, std::function<void()> action) {
  timers_.push_back({Clock::now() + delay, std::move(action)});
}

// Runs `action` once everything queued so far has gone out to the product.
void Handset::when_sent(std::function<void()> action) {
  if (output_.empty() && unsent_.empty()) {
    action();
    return;
  }
  after(milliseconds(1), [this, action = std::move(action)]() mutable {
    if (!pty_.attached()) return;
    when_sent(std::move(action));
  });
}

void Handset::run_due_timers(Clock::time_point now) {
  std::vector<Timer> due;
  auto split = std::stable_partition(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.due > now; });
  std::move(split, timers_.end(), std::back_inserter(due));
  timers_.erase(split, timers_.end());
  for (Timer& t : due) t.action();
}

bool Handset::speed_answered(unsigned speed) const {
  if (at_.phase() != HandsetPhase::Normal) return speed == 460800;
  switch (options_.speeds) {
    case AnswerSpeeds::Only115200: return speed == 115200;
    case AnswerSpeeds::Only460800: return speed == 460800;
    default: return speed == 115200 || speed == 460800;
  }
}

void Handset::send(const std::string& text) {
  send(Bytes(text.begin(), text.end()), Clock::now());
}

void Handset::send(const Bytes& bytes, Clock::time_point not_before) {
  output_.send(bytes.data(), bytes.size(), not_before);
}

void Handset::deliver_output(Clock::time_point now) {
  Bytes due = output_.take_due(now);
  unsent_.insert(unsent_.end(), due.begin(), due.end());
  while (!unsent_.empty()) {
    ssize_t n = pty_.write_some(unsent_.data(), unsent_.size());
    if (n <= 0) break;  // full (EAGAIN) or hung up: try again later
    unsent_.erase(unsent_.begin(), unsent_.begin() + n);
  }
}

void Handset::read_input(Clock::time_point now) {
  unsigned char buffer[4096];
  size_t room = std::min(sizeof buffer, input_.allowance(now));
  if (room == 0) return;
  ssize_t n = pty_.read_some(buffer, room);
  if (n <= 0) return;
  input_.consumed(static_cast<size_t>(n), now);
  // The product may have changed the speed since the last batch: read it for every batch.
  unsigned speed = read_line_speed(pty_.master_fd());
  report_.saw_speed(speed);
  if (speed != last_speed_) line_.clear();
  last_speed_ = speed;
  take_bytes(buffer, static_cast<size_t>(n), speed);
}

void Handset::take_bytes(const unsigned char* data, size_t size, unsigned speed) {
  if (cable_pulling_) return;  // the plug is on its way out: nothing reaches the handset any more
  for (size_t i = 0; i < size; ++i) {
    if (at_.phase() == HandsetPhase::Loader) {
      for (LoaderReply& r : loader_.receive(data + i, size - i)) {
        send(r.first, Clock::now());
        if (!r.second.empty()) send(r.second, Clock::now() + kSplitGap);
        if (r.pull_cable) {
          cable_pulling_ = true;
          when_sent([this] {
            after(kResetLead, [this] {
              report_.outcome = "cable_pulled";
              unplug();
              ended_ = true;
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
  AtAction action = at_.handle(command);
  send(action.reply);
  if (action.reset_after) {
    when_sent([this] {
      after(kResetLead, [this] {
        unplug();
        ++report_.resets;
        after(milliseconds(scaled_ms(options_, options_.reset_delay_ms)), [this] { plug_in(); });
      });
    });
  }
  if (action.nvm_build && report_.nv_rebuild_needed && !report_.nvm_build) {
    report_.nvm_build = true;
    report_.outcome = "completed_nv_rebuild";
    wait_for_close(AfterClose::End);
  } else if (action.nvm_build) {
    report_.nvm_build = true;
  }
}

void Handset::finish_download() {
  const std::string image_nv = loader_.image_nv_text();
  report_.nv_rebuild_needed = !image_nv.empty() && image_nv != options_.nv;
  if (report_.nv_rebuild_needed) {
    wait_for_close(AfterClose::Reboot);
  } else {
    report_.outcome = "completed";
    wait_for_close(AfterClose::End);
  }
}

void Handset::wait_for_close(AfterClose action) {
  after_close_ = action;
  close_deadline_ = Clock::now() + kCloseWait;
}

int Handset::run(int stop_fd) {
  if (!start()) {
    finish();
    return 1;
  }
  bool stopped = false;
  while (!ended_ && !failed_ && !stopped) {
    Clock::time_point now = Clock::now();
    run_due_timers(now);
    if (ended_ || failed_) break;

    if (pty_.attached()) {
      slave_open_ = pty_.poll_slave_open();
      if (!slave_open_) {
        // Nobody listens: what the handset says now is lost, as on a closed USB port.
        output_.clear();
        unsent_.clear();
        line_.clear();
      }
      if (after_close_ != AfterClose::Nothing && (!slave_open_ || now >= close_deadline_) &&
          output_.empty() && unsent_.empty()) {
        AfterClose action = after_close_;
        after_close_ = AfterClose::Nothing;
        if (action == AfterClose::End) {
          ended_ = true;
          break;
        }
        unplug();
        ++report_.reboots;
        at_.reboot();
        after(milliseconds(scaled_ms(options_, options_.reboot_delay_ms)), [this] { plug_in(); });
        continue;
      }
      if (slave_open_) deliver_output(now);
    }

    // Sleep until the next thing to do.
    Clock::time_point wake = Clock::time_point::max();
    for (const Timer& t : timers_) wake = std::min(wake, t.due);
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {-1, 0, 0}};
    nfds_t count = 1;
    if (pty_.attached()) {
      if (!slave_open_ || after_close_ != AfterClose::Nothing) wake = std::min(wake, now + kClosedPoll);
      if (slave_open_) {
        wake = std::min(wake, output_.next_due());
        short events = 0;
        if (input_.allowance(now) > 0) events |= POLLIN;
        else wake = std::min(wake, input_.next_byte());
        if (!unsent_.empty()) events |= POLLOUT;
        if (events) {
          fds[1] = {pty_.master_fd(), events, 0};
          count = 2;
        }
      }
    }
    int timeout = -1;
    if (wake != Clock::time_point::max()) {
      auto ms = std::chrono::ceil<milliseconds>(wake - now).count();
      timeout = static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));
    }
    if (poll(fds, count, timeout) < 0 && errno != EINTR) {
      std::perror("vzmini-sim: poll");
      failed_ = true;
      break;
    }
    if (fds[0].revents & POLLIN) stopped = true;
    if (count == 2 && (fds[1].revents & POLLIN)) read_input(Clock::now());
  }
  finish();
  return failed_ ? 1 : 0;
}

}  // namespace vzsim
