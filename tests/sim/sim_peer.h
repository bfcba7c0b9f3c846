// A scripted peer for vzmini-sim: starts it as a child process and talks to it through the
// link it publishes, the way the product would, with frames built by hand.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<unsigned char>;

std::string read_text_file(const std::string& path);

// The simulator as a child process in a private temporary folder. With `count` (its --count,
// given among the options), handset K is published as link(K) and reports to report_path(K).
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> options, const std::string& dir = {}, unsigned count = 0);
  ~SimProcess();

  const std::string& dir() const { return dir_; }
  std::string link(unsigned k = 0) const { return dir_ + "/tty" + (k ? std::to_string(k) : ""); }
  std::string report_path(unsigned k = 0) const {
    return dir_ + "/report" + (k ? std::to_string(k) : "") + ".json";
  }
  std::string registry_path() const { return dir_ + "/dev.reg"; }
  // The /dev/pts/N the link points at now ("" when there is no link).
  std::string link_target(unsigned k = 0) const;
  // Waits until the link points somewhere other than `old_target`.
  bool wait_for_new_link(const std::string& old_target, int timeout_ms) const;
  // Waits until the link has gone and come back (the pseudo-terminal may get the same number).
  bool wait_for_relink(int timeout_ms) const;

  void signal(int number) const;
  // SIGTERM, then the exit code; or the exit code when it has ended by itself.
  int stop();
  int wait_exit(int timeout_ms);
  std::string report(unsigned k = 0) const { return read_text_file(report_path(k)); }

 private:
  std::string dir_;
  bool own_dir_ = false;
  pid_t pid_ = -1;
  int exit_code_ = -1;
};

// The product's end of the line.
class Peer {
 public:
  Peer(const std::string& path, unsigned speed);
  ~Peer();
  bool ok() const { return fd_ >= 0; }
  void set_speed(unsigned speed);
  void close_port();

  void send(const std::string& text);
  void send(const Bytes& bytes);
  // Sends "command\r" and reads until `lines` lines ending in "\r\n" have come.
  std::string command(const std::string& command, int lines = 1, int timeout_ms = 2000);
  // Everything that arrives within `ms`.
  std::string read_for(int ms);
  // Reads until `size` bytes have come or the time is up.
  Bytes read_bytes(size_t size, int timeout_ms = 2000);
  // Reads one reply frame (bytes in front of it are kept in `noise`); empty on time-out.
  Bytes read_frame(int timeout_ms = 2000, Bytes* noise = nullptr);
  // Whether the line hung up (the simulator dropped its end) within `ms`.
  bool hung_up_within(int ms);

 private:
  int fd_ = -1;
};

// An image of two segments, the second short; `nv` is written into it after "NV_VER".
Bytes make_image(const std::string& nv = "1.00");
// The write request of segment `seg` of `image`.
Bytes write_request(const Bytes& image, uint16_t seg);
// A whole upgrade as the product runs it, from the download switch to the finish; the
// product then closes the port. True when every step was answered as it should.
bool upgrade(const std::string& link, const Bytes& image);

// Frame helpers, written separately from the simulator's own.
uint32_t crc(const unsigned char* data, size_t size);
uint32_t le32(const unsigned char* p);
Bytes frame(unsigned char cmd, uint16_t seg, const Bytes& body, uint32_t raw_length, unsigned char code = 0xB0);
Bytes setup_body(unsigned char mode, uint64_t size);
Bytes finish_body(const std::string& slot_a, const std::string& slot_b);
Bytes compressed(const Bytes& raw);
struct Reply {
  unsigned char cmd = 0, code = 0;
  uint16_t seg = 0;
  Bytes body;
  bool header_crc_ok = false;
};
Reply parse_reply(const Bytes& frame);

}  // namespace simtest
