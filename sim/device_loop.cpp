#include "device_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "pty_speed.h"

namespace vzsim {
namespace {

using std::chrono::milliseconds;

// How often the loop looks whether a closed port has been opened again.
constexpr milliseconds kClosedPoll{2};

}  // namespace

DeviceLoop::DeviceLoop(std::string link_path, unsigned line_rate)
    : link_path_(std::move(link_path)), output_(line_rate), input_(line_rate) {}

bool DeviceLoop::plug_in() {
  std::string error;
  if (!pty_.attach(link_path_, error)) {
    fail(error);
    return false;
  }
  slave_open_ = false;
  return true;
}

void DeviceLoop::unplug() {
  pty_.detach(link_path_);
  clear_output();
  slave_open_ = false;
  if (client_) client_->on_port_closed();
}

void DeviceLoop::fail(const std::string& error) {
  std::fprintf(stderr, "vzmini-sim: %s\n", error.c_str());
  failed_ = true;
}

void DeviceLoop::send(const std::string& text) { send(Bytes(text.begin(), text.end()), Clock::now()); }

void DeviceLoop::send(const Bytes& bytes, Clock::time_point not_before) {
  output_.send(bytes.data(), bytes.size(), not_before);
}

void DeviceLoop::clear_output() {
  output_.clear();
  unsent_.clear();
}

void DeviceLoop::after(milliseconds delay, std::function<void()> action) {
  timers_.push_back({Clock::now() + delay, std::move(action)});
}

void DeviceLoop::when_sent(std::function<void()> action) {
  if (!sending()) {
    action();
    return;
  }
  after(milliseconds(1), [this, action = std::move(action)]() mutable {
    if (!pty_.attached()) return;
    when_sent(std::move(action));
  });
}

void DeviceLoop::run_due_timers(Clock::time_point now) {
  std::vector<Timer> due;
  auto split = std::stable_partition(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.due > now; });
  std::move(split, timers_.end(), std::back_inserter(due));
  timers_.erase(split, timers_.end());
  for (Timer& t : due) t.action();
}

void DeviceLoop::deliver_output(Clock::time_point now) {
  Bytes due = output_.take_due(now);
  unsent_.insert(unsent_.end(), due.begin(), due.end());
  while (!unsent_.empty()) {
    ssize_t n = pty_.write_some(unsent_.data(), unsent_.size());
    if (n <= 0) break;  // full (EAGAIN) or hung up: try again later
    unsent_.erase(unsent_.begin(), unsent_.begin() + n);
  }
}

bool DeviceLoop::read_input(Clock::time_point now) {
  unsigned char buffer[4096];
  size_t room = std::min(sizeof buffer, input_.allowance(now));
  if (room == 0) return false;
  ssize_t n = pty_.read_some(buffer, room);
  if (n <= 0) return false;
  input_.consumed(static_cast<size_t>(n), now);
  // The product may have changed the speed since the last batch: read it for every batch.
  client_->on_input(buffer, static_cast<size_t>(n), read_line_speed(pty_.master_fd()));
  return true;
}

bool DeviceLoop::run(int stop_fd) {
  bool stopped = false;
  while (!ended_ && !failed_ && !stopped) {
    Clock::time_point now = Clock::now();
    run_due_timers(now);
    if (ended_ || failed_) break;

    if (pty_.attached()) {
      const bool was_open = slave_open_;
      slave_open_ = pty_.poll_slave_open();
      if (was_open && !slave_open_) {
        // What the product wrote just before it closed is still there to be read.
        while (pty_.attached() && read_input(now)) {
        }
        client_->on_port_closed();
      }
      // Nobody listens: what the handset says now is lost, as on a closed USB port.
      if (!slave_open_) clear_output();
    }
    Clock::time_point wake = client_->on_turn(now);
    if (ended_ || failed_) break;
    if (pty_.attached() && slave_open_) deliver_output(now);

    // Sleep until the next thing to do.
    for (const Timer& t : timers_) wake = std::min(wake, t.due);
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {-1, 0, 0}};
    nfds_t count = 1;
    if (pty_.attached()) {
      if (!slave_open_) wake = std::min(wake, now + kClosedPoll);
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
  return stopped;
}

}  // namespace vzsim
