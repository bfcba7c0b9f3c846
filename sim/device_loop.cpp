#include "device_loop.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "pty_speed.h"

namespace vzsim {
namespace {

using std::chrono::milliseconds;

// How often the loop looks whether a closed port has been opened again (when the open is
// not told at once: without inotify, or a missed event).
constexpr milliseconds kClosedPoll{2};
constexpr milliseconds kClosedPollWatched{50};
// While the held output is let go the master is not watched, and the last part of a long
// write may reach it after the loop has read the rest: without a further write to wake the
// loop, it looks again this often (a timer of its own, on its own processor).
constexpr milliseconds kLetGoReadPoll{2};
// While the product's bytes cross the line, the loop wakes to read them in batches of this
// many (the last batch of a write: what is left of it), not for every byte.
constexpr size_t kReadBatch = 64;

}  // namespace

DeviceLoop::DeviceLoop(std::string link_path, unsigned line_rate, std::chrono::milliseconds latency_timer)
    : link_path_(std::move(link_path)), output_(line_rate, latency_timer), input_(line_rate) {}

DeviceLoop::~DeviceLoop() {
  if (open_events_ >= 0) close(open_events_);
}

bool DeviceLoop::plug_in() {
  std::string error;
  if (!pty_.attach(error)) {
    fail(error);
    return false;
  }
  slave_open_ = false;
  watch_opens();
  product_opens_ = 0;
  if (sender_held_) {
    if (!hold_.engage(pty_.slave_path())) {
      fail("cannot hold the product's output on " + pty_.slave_path() + ": " + std::strerror(errno));
      return false;
    }
    stop_sender();
    take_open_events();  // our own open
    product_opens_ = 0;
    new_opener_ = false;
    shared_cpu_.claim();
  }
  // Published only now: an open by the product cannot come before the loop counts opens.
  if (!pty_.publish(link_path_, error)) {
    fail(error);
    return false;
  }
  return true;
}

// The product writes at once after it opens the port: the loop must be reading by then.
void DeviceLoop::watch_opens() {
  if (open_events_ < 0) open_events_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (open_events_ < 0) return;
  open_watch_ = inotify_add_watch(open_events_, pty_.slave_path().c_str(),
                                  IN_OPEN | IN_CLOSE | IN_ACCESS | (sender_held_ ? IN_MODIFY : 0u));
}

void DeviceLoop::take_open_events() {
  alignas(inotify_event) char buffer[4096];
  ssize_t n;
  while (open_events_ >= 0 && (n = read(open_events_, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->wd == open_watch_) {
        if (event->mask & IN_OPEN) {
          ++product_opens_;
          new_opener_ = true;
        }
        if ((event->mask & IN_CLOSE) && product_opens_ > 0) --product_opens_;
        if (event->mask & IN_ACCESS) read_by_product_ = true;
        // Stopped before the bytes are read: the writer is still at its next write. A write
        // whose bytes the loop has read already (its event came late) is not waited for again.
        if ((event->mask & IN_MODIFY) && sender_going_) {
          stop_sender();
          written_unread_ = !read_since_let_go_;
        }
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void DeviceLoop::stop_sender() {
  hold_.stop();
  sender_going_ = false;
  written_unread_ = false;
}

// The writer is told to go while the loop is above it on its processor: it writes once, the
// write wakes the loop (IN_MODIFY), and the loop stops the output before the writer runs on.
void DeviceLoop::let_sender_write() {
  if (!hold_.engaged() || sender_going_ || written_unread_) return;
  if (new_opener_) {
    shared_cpu_.take_in_openers(pty_.slave_path());
    new_opener_ = false;
  }
  sender_going_ = true;
  read_since_let_go_ = false;
  hold_.let_go();
}

// Whether the product has the port open. Without a descriptor of ours on the slave the master
// tells (it hangs up while nobody has the slave open); with one, the opens and closes tell.
bool DeviceLoop::poll_port_open() {
  if (!hold_.engaged()) return pty_.poll_slave_open();
  take_open_events();
  return product_opens_ > 0;
}

void DeviceLoop::unplug() {
  hold_.release();
  shared_cpu_.release();
  sender_going_ = written_unread_ = false;
  if (open_watch_ >= 0) inotify_rm_watch(open_events_, open_watch_);
  open_watch_ = -1;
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

void DeviceLoop::when_taken(milliseconds bound, std::function<void()> action) {
  when_sent([this, bound, action = std::move(action)]() mutable {
    wait_for_read(Clock::now() + bound, std::move(action));
  });
}

void DeviceLoop::wait_for_read(Clock::time_point deadline, std::function<void()> action) {
  take_open_events();
  if (read_by_product_ || !slave_open_ || Clock::now() >= deadline) {
    action();
    return;
  }
  after(milliseconds(1), [this, deadline, action = std::move(action)]() mutable {
    if (!pty_.attached()) return;
    wait_for_read(deadline, std::move(action));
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
  if (!unsent_.empty()) take_open_events();  // the product's reads so far came before these bytes
  while (!unsent_.empty()) {
    ssize_t n = pty_.write_some(unsent_.data(), unsent_.size());
    if (n <= 0) break;  // full (EAGAIN) or hung up: try again later
    unsent_.erase(unsent_.begin(), unsent_.begin() + n);
    read_by_product_ = false;
  }
}

size_t DeviceLoop::read_batch() const {
  int pending = 0;
  if (ioctl(pty_.master_fd(), FIONREAD, &pending) != 0 || pending <= 0) return kReadBatch;
  return std::min(static_cast<size_t>(pending), kReadBatch);
}

bool DeviceLoop::read_input(Clock::time_point now) {
  unsigned char buffer[4096];
  if (input_.quiet()) {
    // The product's first bytes after a quiet spell begin to cross the line only now.
    int pending = 0;
    if (ioctl(pty_.master_fd(), FIONREAD, &pending) != 0 || pending <= 0) return false;
    input_.arrived(now);
  }
  size_t room = std::min(sizeof buffer, input_.allowance(now));
  if (room == 0) return false;
  ssize_t n = pty_.read_some(buffer, room);
  if (n <= 0) return false;
  input_.consumed(static_cast<size_t>(n), now);
  if (static_cast<size_t>(n) < room) input_.drained(now);
  written_unread_ = false;
  read_since_let_go_ = true;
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
      slave_open_ = poll_port_open();
      if (was_open && !slave_open_) {
        // What the product wrote just before it closed is still there to be read.
        while (pty_.attached() && read_input(now)) {
        }
        client_->on_port_closed();
        hold_.flush_input();
        stop_sender();  // the next opener's first write waits until its writers are taken in
        // A product that opened the port again at once may have had its first command read
        // above: the answer is its own and stays.
        slave_open_ = poll_port_open();
      }
      // Nobody listens: what the handset says now is lost, as on a closed USB port.
      if (!slave_open_) clear_output();
      // A long write may reach the master in parts, the last after the loop let the product
      // go again; the master is not watched then (see below): read what is there on each turn.
      if (slave_open_ && sender_going_) {
        while (pty_.attached() && read_input(now)) {
        }
      }
    }
    Clock::time_point wake = client_->on_turn(now);
    if (ended_ || failed_) break;
    if (pty_.attached() && slave_open_) deliver_output(now);

    // Sleep until the next thing to do.
    for (const Timer& t : timers_) wake = std::min(wake, t.due);
    // The stop pipe, the opens and closes (while the port is closed, or always while the
    // output is held), and the pseudo-terminal's master while the port is open.
    pollfd fds[4] = {{stop_fd, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}, {watched_fd_, POLLIN, 0}};
    if (pty_.attached()) {
      if (!slave_open_ || hold_.engaged()) {
        const bool watching = open_watch_ >= 0;
        wake = std::min(wake, now + (watching ? kClosedPollWatched : kClosedPoll));
        if (watching) fds[1] = {open_events_, POLLIN, 0};
      }
      if (slave_open_) {
        wake = std::min(wake, output_.next_due());
        // While the product may write, only its write wakes the loop (inotify, raised on the
        // writer's processor). The bytes reaching the master would wake it from another
        // processor, and such a wake-up, slower to arrive, hides the write's own and lets
        // further writes pass.
        short events = 0;
        if (!sender_going_) {
          // Watched on a quiet line for the product's next write; while a write crosses, the
          // loop sleeps until a batch of it has.
          const size_t batch = read_batch();
          if (input_.quiet() || input_.allowance(now) >= batch) events |= POLLIN;
          else wake = std::min(wake, input_.bytes_due(batch));
        } else {
          wake = std::min(wake, std::max(now + kLetGoReadPoll, input_.bytes_due(1)));
        }
        if (!unsent_.empty()) events |= POLLOUT;
        if (events) fds[2] = {pty_.master_fd(), events, 0};
      }
    }
    // To the microsecond: a wake rounded up to whole milliseconds would stretch every reply
    // and the end of every write on a paced line.
    timespec wait{};
    timespec* timeout = nullptr;
    if (wake != Clock::time_point::max()) {
      const long long ns = std::max<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count(), 0);
      wait = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
      timeout = &wait;
    }
    if (ppoll(fds, 4, timeout, nullptr) < 0 && errno != EINTR) {
      std::perror("vzmini-sim: poll");
      failed_ = true;
      break;
    }
    if (fds[0].revents & POLLIN) stopped = true;
    if (fds[1].revents & POLLIN) take_open_events();
    if (fds[2].revents & POLLIN) read_input(Clock::now());
    if (fds[3].revents & POLLIN) on_watched_();
  }
  return stopped;
}

}  // namespace vzsim
