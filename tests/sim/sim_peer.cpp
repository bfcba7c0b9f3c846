/*
 * Drives vzmini-sim from a test. SimProcess forks and execs the simulator with --link and --report
 * pointing into a temporary folder, waits for its symlinks to appear, and stops it with SIGTERM
 * and then SIGKILL. Peer opens a published link as a raw, non-blocking serial line, sends AT
 * commands or binary frames, and reads replies against deadlines. The free functions build frames
 * with a 19-byte header (0x96 0x96 0x82, command, code, segment, body length, raw length, CRC-32),
 * then the body and 0x83, and parse_reply takes them apart again. upgrade chains these steps into
 * a whole download.
 */
#include "sim_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0 once the deadline has passed, so poll returns at once; a negative timeout would make
// poll wait forever.
int remaining_ms(Clock::time_point deadline) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

// Little-endian: 0x11223344 is stored as 44 33 22 11.
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// A file that cannot be opened yields an empty string, so the callers' find checks simply fail.
std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// With no folder given, a private one is created and later removed. The argument list is built
// before fork, so the child only redirects stdout and execs.
SimProcess::SimProcess(std::vector<std::string> options, const std::string& dir, unsigned count) : dir_(dir) {
  if (dir_.empty()) {
    char pattern[] = "/tmp/vzsim-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    own_dir_ = true;
  }
  std::vector<std::string> args = {VZMINI_SIM_PATH, "--link", link(), "--report", report_path()};
  args.insert(args.end(), options.begin(), options.end());
  pid_ = fork();
  // In the child, _exit(127) follows a failed execv, so the child never returns into the test's
  // own code.
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Ready once the links are there.
  auto ready = [&] {
    // With count 0 only the unnumbered link is checked; with count 3, links 1, 2 and 3 are checked
    // and the unnumbered one is not.
    for (unsigned k = count ? 1 : 0; k <= count; ++k)
      if (link_target(k).empty()) return false;
    return true;
  };
  // About 1000 waits of 5 ms, roughly 5 s. If the links never appear the constructor still
  // returns, and a later Peer fails ok().
  for (int i = 0; i < 1000 && !ready(); ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {  // ended at once, e.g. on a usage error
      pid_ = -1;
      // Death by a signal maps to 128 plus the signal number, as shells report it: SIGKILL gives
      // 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

SimProcess::~SimProcess() {
  stop();
  // A folder passed in by the caller, such as a shared Folder, is left in place.
  if (own_dir_) std::filesystem::remove_all(dir_);
}

std::string SimProcess::link_target(unsigned k) const {
  char target[256] = {};
  // readlink adds no terminator, so the returned count n is used as the length. A missing link or
  // any error gives "".
  ssize_t n = readlink(link(k).c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

bool SimProcess::wait_for_new_link(const std::string& old_target, int timeout_ms) const {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    std::string t = link_target();
    if (!t.empty() && t != old_target) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Returns true only on a missing-to-present change, so a new pseudo-terminal with the same
// /dev/pts number still counts as a relink.
bool SimProcess::wait_for_relink(int timeout_ms) const {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  bool gone = false;
  while (Clock::now() < deadline) {
    const bool present = !link_target().empty();
    if (!present) gone = true;
    if (gone && present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

int SimProcess::wait_exit(int timeout_ms) {
  // Once the child has been reaped, pid_ is -1 and the cached code is returned. On a timeout (-1),
  // pid_ is kept so a later call can still reap the child.
  if (pid_ < 0) return exit_code_;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exit_code_;
}

void SimProcess::signal(int number) const {
  // Does nothing after reaping, so a pid the system has since reused is never signalled.
  if (pid_ > 0) kill(pid_, number);
}

// Each wait lasts 10 s; -1 means the process was not reaped even after SIGKILL.
int SimProcess::stop() {
  if (pid_ < 0) return exit_code_;
  kill(pid_, SIGTERM);
  int code = wait_exit(10000);
  if (code == -1) {
    kill(pid_, SIGKILL);
    code = wait_exit(10000);
  }
  return code;
}

Peer::Peer(const std::string& path, unsigned speed) {
  // O_NOCTTY stops the pseudo-terminal from becoming the test's controlling terminal. On failure
  // fd_ stays -1 and ok() reports false.
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  set_speed(speed);
  // Discards input queued before the test starts, so replies are read from a clean line.
  tcflush(fd_, TCIFLUSH);
}

Peer::~Peer() { close_port(); }

void Peer::close_port() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void Peer::set_speed(unsigned speed) {
  termios tio{};
  tcgetattr(fd_, &tio);
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // Any speed other than 460800 or 115200 falls back to 9600.
  speed_t s = speed == 460800 ? B460800 : speed == 115200 ? B115200 : B9600;
  cfsetispeed(&tio, s);
  cfsetospeed(&tio, s);
  tcsetattr(fd_, TCSANOW, &tio);
}

void Peer::send(const std::string& text) { send(Bytes(text.begin(), text.end())); }

// A simulator that never takes the bytes fails the test instead of hanging it.
void Peer::send(const Bytes& bytes) {
  constexpr auto kNoProgressLimit = std::chrono::seconds(10);
  size_t done = 0;
  // The deadline is pushed forward on every partial write, so the 10 s limit applies to a stall,
  // not to the whole transfer.
  auto deadline = Clock::now() + kNoProgressLimit;
  while (done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      deadline = Clock::now() + kNoProgressLimit;
    } else if (n < 0 && errno == EAGAIN) {
      if (Clock::now() >= deadline) {
        ADD_FAILURE() << "the simulator took no input for 10 s; " << bytes.size() - done << " bytes not sent";
        return;
      }
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      // Any error other than EAGAIN ends the send quietly, without recording a failure.
      return;
    }
  }
}

// Returns as soon as the deadline passes with nothing to read, or on a hang-up with no data, so
// the result may be short. Each read asks for at most the bytes still wanted, so bytes beyond
// `size` stay queued for the next call.
Bytes Peer::read_bytes(size_t size, int timeout_ms) {
  Bytes out;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < size) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, remaining_ms(deadline)) <= 0) break;
    // A hang-up that still has data pending is read first, so the last bytes before the hang-up
    // are not lost.
    if (p.revents & (POLLHUP | POLLERR) && !(p.revents & POLLIN)) break;
    unsigned char buffer[4096];
    ssize_t n = read(fd_, buffer, std::min(sizeof buffer, size - out.size()));
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

std::string Peer::command(const std::string& command, int lines, int timeout_ms) {
  send(command + "\r");
  std::string out;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int seen = 0;
  while (seen < lines && Clock::now() < deadline) {
    Bytes b = read_bytes(1, remaining_ms(deadline));
    if (b.empty()) break;
    out.push_back(static_cast<char>(b[0]));
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) ++seen;
  }
  return out;
}

std::string Peer::read_for(int ms) {
  // The 1 MiB cap is never the limit in practice; the call returns once `ms` passes with no data.
  Bytes b = read_bytes(1 << 20, ms);
  return std::string(b.begin(), b.end());
}

// Scans byte by byte for the SYN SYN STX sequence, then completes the header to 19 bytes and reads
// the body length at offset 7. The total is the 19-byte header, the body and 1 trailer byte: a
// 17-byte body gives 37 bytes. Any timeout discards the partial frame and returns empty.
Bytes Peer::read_frame(int timeout_ms, Bytes* noise) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  Bytes buffer;
  auto more = [&](size_t n) {
    Bytes b = read_bytes(n, remaining_ms(deadline));
    buffer.insert(buffer.end(), b.begin(), b.end());
    return !b.empty();
  };
  // Up to SYN SYN STX.
  while (!(buffer.size() >= 3 && buffer[buffer.size() - 3] == 0x96 && buffer[buffer.size() - 2] == 0x96 &&
           buffer.back() == 0x82)) {
    if (!more(1)) return {};
  }
  if (noise) noise->assign(buffer.begin(), buffer.end() - 3);
  Bytes f(buffer.end() - 3, buffer.end());
  // Keeps only the three sync bytes, so the header offsets below count from the frame's start.
  buffer = f;
  while (buffer.size() < 19)
    if (!more(19 - buffer.size())) return {};
  const size_t total = 20 + le32(&buffer[7]);
  while (buffer.size() < total)
    if (!more(total - buffer.size())) return {};
  return buffer;
}

// Incoming data is read and thrown away. A poll that times out with nothing happening means no
// hang-up; POLLHUP or a read that fails with an error other than EAGAIN counts as one.
bool Peer::hung_up_within(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
    if (p.revents & POLLHUP) return true;
    unsigned char buffer[256];
    if (read(fd_, buffer, sizeof buffer) <= 0 && errno != EAGAIN) return true;
  }
  return false;
}

Bytes make_image(const std::string& nv) {
  // 70536 bytes: segment 0 holds a full 65536, segment 1 the remaining 5000. The marker at offset
  // 70000 lies inside segment 1, at offset 4464.
  Bytes image(65536 + 5000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
  const std::string marker = "NV_VER" + nv;
  std::memcpy(&image[70000], marker.data(), marker.size());
  return image;
}

Bytes write_request(const Bytes& image, uint16_t seg) {
  // Segment `seg` covers bytes seg*65536 up to the next 65536 or the image's end, so segment 1 is
  // 5000 bytes. The raw-length field carries this uncompressed size, while the body is
  // zlib-compressed.
  const size_t from = size_t(seg) * 65536;
  const Bytes raw(image.begin() + from, image.begin() + std::min(image.size(), from + 65536));
  return frame('W', seg, compressed(raw), static_cast<uint32_t>(raw.size()));
}

bool upgrade(const std::string& link, const Bytes& image) {
  Peer peer(link, 115200);
  // The download switch is asked for at 115200, and the line then moves to 460800 before the
  // upgrade commands.
  if (peer.command("AT+MMI=\"USB_DOWNLOAD\"") != "OK\r\n") return false;
  peer.set_speed(460800);
  if (peer.command("AT+UPAPP") != "+UPAPP\r\n" || peer.command("AT+UPGRADE") != "+START\r\n") return false;
  // Each request must be answered with code 0xC0. The && chain stops at the first step that is
  // not, and the port closes when `peer` goes out of scope.
  auto answered = [&](const Bytes& request) {
    peer.send(request);
    return parse_reply(peer.read_frame()).code == 0xC0;
  };
  return answered(frame('S', 0, setup_body(0, image.size()), 17)) && answered(write_request(image, 0)) &&
         answered(write_request(image, 1)) && answered(frame('F', 0, finish_body("A", "B"), 50));
}

uint32_t crc(const unsigned char* data, size_t size) {
  // zlib's CRC-32 with a zero starting value; the length is narrowed to uInt.
  return static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(size)));
}

uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

Bytes frame(unsigned char cmd, uint16_t seg, const Bytes& body, uint32_t raw_length, unsigned char code) {
  // Offsets: 0-2 sync, 3 command, 4 code (0xB0 by default), 5-6 segment, 7-10 body length, 11-14
  // raw length, 15-18 a CRC over bytes 2-14, which skips the two SYN bytes.
  Bytes f = {0x96, 0x96, 0x82, cmd, code, static_cast<unsigned char>(seg), static_cast<unsigned char>(seg >> 8)};
  f.resize(19);
  put32(&f[7], static_cast<uint32_t>(body.size()));
  put32(&f[11], raw_length);
  put32(&f[15], crc(&f[2], 13));
  f.insert(f.end(), body.begin(), body.end());
  f.push_back(0x83);
  return f;
}

Bytes setup_body(unsigned char mode, uint64_t size) {
  // Layout: mode, a 65536 segment size, the image size as two little-endian 32-bit halves, then a
  // CRC over those first 13 bytes.
  Bytes b(17, 0);
  b[0] = mode;
  put32(&b[1], 65536);
  put32(&b[5], static_cast<uint32_t>(size));
  put32(&b[9], static_cast<uint32_t>(size >> 32));
  put32(&b[13], crc(b.data(), 13));
  return b;
}

Bytes finish_body(const std::string& slot_a, const std::string& slot_b) {
  Bytes b(50, 0);
  // Slots are cut to 16 bytes: slot A at 0, the date at 16, slot B at 23. Bytes 39-45 stay zero
  // and the CRC goes at 46.
  std::memcpy(&b[0], slot_a.data(), std::min<size_t>(16, slot_a.size()));
  const unsigned char date[7] = {0xE0, 0x07, 3, 21, 14, 5, 9};  // 2016-03-21 14:05:09
  std::memcpy(&b[16], date, 7);
  std::memcpy(&b[23], slot_b.data(), std::min<size_t>(16, slot_b.size()));
  put32(&b[46], crc(b.data(), 46));
  return b;
}

Bytes compressed(const Bytes& raw) {
  // Allocates zlib's worst-case size, then shrinks the buffer to the length compress reports.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

Reply parse_reply(const Bytes& f) {
  Reply r;
  // A frame shorter than 20 bytes, including the empty result of a timed-out read_frame, gives a
  // default Reply with code 0, which never equals 0xC0.
  if (f.size() < 20) return r;
  r.cmd = f[3];
  r.code = f[4];
  r.seg = static_cast<uint16_t>(f[5] | (f[6] << 8));
  r.header_crc_ok = crc(&f[2], 13) == le32(&f[15]);
  // The body is everything between the 19-byte header and the trailer byte.
  r.body.assign(f.begin() + 19, f.end() - 1);
  return r;
}


}  // namespace simtest
