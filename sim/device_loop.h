// A simulated handset's life on the USB bus: its pseudo-terminal published under the link,
// plugging in and out (a reset or the cable), what it sends (paced at the line rate), what
// it reads, its timers, and the one event loop that drives them. What the handset says and
// does is its own: it runs on the loop as a DeviceLoop::Client.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "line_pacer.h"
#include "pty_device.h"
#include "sender_hold.h"
#include "shared_cpu.h"

namespace vzsim {

using Bytes = std::vector<unsigned char>;

class DeviceLoop {
 public:
  class Client {
   public:
    // Bytes the product wrote, read in one batch, with the line speed it had set then.
    virtual void on_input(const unsigned char* data, size_t size, unsigned speed) = 0;
    // The product closed the port, or the handset left the bus: a command half received is
    // void. The bytes the product wrote before it closed have been handed over before this.
    virtual void on_port_closed() {}
    // Called on every turn of the loop, after the due timers. Returns when it wants the next
    // turn at the latest (time_point::max(): no wish).
    virtual Clock::time_point on_turn(Clock::time_point now) = 0;

   protected:
    ~Client() = default;
  };

  DeviceLoop(std::string link_path, unsigned line_rate, std::chrono::milliseconds latency_timer);

  ~DeviceLoop();

  DeviceLoop(const DeviceLoop&) = delete;

  DeviceLoop& operator=(const DeviceLoop&) = delete;
  void set_client(Client& client) { client_ = &client; }

  const std::string& link_path() const { return link_path_; }
  const std::string& slave_path() const { return pty_.slave_path(); }

  // Appears on the bus: a new pseudo-terminal under the link. False (and failed()) when it
  // cannot be made.
  bool plug_in();
  // Leaves the bus: the link goes, the product's open port hangs up, unsent bytes are lost.
  void unplug();
  bool plugged_in() const { return pty_.attached(); }
  // Whether the product has the port open (as of this turn).
  bool port_open() const { return slave_open_; }
  // While set, the product's output is held from the moment the pseudo-terminal appears (set
  // it before plug_in) and comes through one write at a time; the product's opens, closes
  // and writes are then followed through inotify, and the loop shares its processor with
  // the product's writer (SharedCpu).
  void set_sender_held(bool held) { sender_held_ = held; }
  // Lets the product's next write through. The output is stopped again as soon as it has
  // written, and is not let go again before what it wrote has been read.
  void let_sender_write();

  void send(const Bytes& bytes, Clock::time_point not_before);
  void send(const std::string& text);
  // Some of what was sent has not gone out yet.
  bool sending() const { return !output_.empty() || !unsent_.empty(); }

  // What was sent and has not gone out yet is dropped (the one who said it has gone).
  void drop_output() { clear_output(); }

  void after(std::chrono::milliseconds delay, std::function<void()> action);
  // Runs `action` once everything sent so far has gone out (or was lost to a closed port).
  void when_sent(std::function<void()> action);
  // Runs `action` once everything sent so far has gone out and the product has read from the
  // port since, or `bound` after it went out when the product reads nothing: a handset that
  // goes off the bus right after an answer does not take the answer along unread.
  void when_taken(std::chrono::milliseconds bound, std::function<void()> action);

  // The scenario has ended: run() returns after this turn.
  void end() { ended_ = true; }
  // A system failure: printed to standard error; run() returns after this turn.
  void fail(const std::string& error);
  bool failed() const { return failed_; }

  // Runs `action` whenever `fd` is readable (it reads what is there).
  void watch(int fd, std::function<void()> action) {
    watched_fd_ = fd;
    on_watched_ = std::move(action);
  }

  // Runs until end(), a failure, or `stop_fd` becomes readable (a signal arrived). Returns
  // true when it was stopped through `stop_fd`.
  bool run(int stop_fd);

 private:
  struct Timer {
    Clock::time_point due;
    std::function<void()> action;
  };

  void run_due_timers(Clock::time_point now);
  void deliver_output(Clock::time_point now);
  // How many of the product's bytes the loop waits for before it reads again.
  size_t read_batch() const;
  // Reads one batch; false when nothing was read.
  bool read_input(Clock::time_point now);
  void clear_output();
  void watch_opens();
  // Takes the inotify events; counts the product's opens and closes while the output is held
  // and stops the output again once the product has written.
  void take_open_events();
  void wait_for_read(Clock::time_point deadline, std::function<void()> action);
  // The held output stopped: the product's next write waits.
  void stop_sender();
  bool poll_port_open();

  std::string link_path_;
  int open_events_ = -1;  // inotify: the slave opened or closed, so a closed port wakes the loop at once
  int open_watch_ = -1;
  bool read_by_product_ = false;  // the product read from the port since the loop last wrote to it
  bool sender_held_ = false;
  SenderHold hold_;
  SharedCpu shared_cpu_;
  int product_opens_ = 0;        // while held: the product's descriptors on the slave
  bool new_opener_ = false;      // the product opened the slave since its writers were last taken in
  bool sender_going_ = false;    // the held output is let go until the product writes
  bool written_unread_ = false;  // the product wrote and the loop has not read it yet
  bool read_since_let_go_ = false;  // the loop has read input since it last let the output go
  Client* client_ = nullptr;
  PtyDevice pty_;
  OutputPacer output_;
  InputPacer input_;
  std::vector<Timer> timers_;
  int watched_fd_ = -1;
  std::function<void()> on_watched_;
  Bytes unsent_;  // due bytes the pseudo-terminal did not take yet
  bool slave_open_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace vzsim
