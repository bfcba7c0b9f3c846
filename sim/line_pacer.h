// Line-rate emulation: bytes cross the serial line no faster than the baud rate (10 bits a
// byte), and the USB serial converter hands received bytes to the host in packets of up to
// 62 bytes, or a shorter one once its latency timer has run out since the packet's first byte
// came in (16 ms by default; 1 ms when the host asked the driver for low latency).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <vector>

namespace vzsim {

using Clock = std::chrono::steady_clock;

// Handset to product.
class OutputPacer {
 public:
  OutputPacer(unsigned baud, std::chrono::milliseconds latency) : baud_(baud), latency_(latency) {}

  // Queues bytes that the handset starts sending no earlier than `not_before`.
  void send(const unsigned char* data, size_t size, Clock::time_point not_before);
  // The bytes to hand to the product now (empty when none are due).
  std::vector<unsigned char> take_due(Clock::time_point now);
  // When take_due() will next have something, or max() when nothing is queued.
  Clock::time_point next_due() const;
  void clear();
  bool empty() const { return bytes_.empty(); }

 private:
  struct Byte {
    unsigned char value;
    Clock::time_point arrives;  // at the converter, off the line
  };
  static constexpr size_t kPacket = 62;

  unsigned baud_;  // 0: no pacing, bytes are due at once
  std::chrono::milliseconds latency_;
  std::deque<Byte> bytes_;
  Clock::time_point line_free_{};
};

// Product to handset: how many received bytes the line lets through by now.
class InputPacer {
 public:
  explicit InputPacer(unsigned baud) : baud_(baud), quiet_(baud != 0) {}
  // Bytes that may be read now (SIZE_MAX without pacing; while the line is quiet, enough to
  // look for the next write).
  size_t allowance(Clock::time_point now) const;
  // The product's next bytes were found at `now` on a quiet line: they start crossing now.
  void arrived(Clock::time_point now);
  void consumed(size_t bytes, Clock::time_point now);
  // Everything written so far has been read: the line goes quiet, unless more comes within
  // kInTransit (a long write reaches the master in parts; the line never stopped for that).
  void drained(Clock::time_point now) {
    quiet_ = baud_ != 0;
    drained_at_ = now;
  }
  bool quiet() const { return quiet_; }
  // When `count` more bytes may be read.
  Clock::time_point bytes_due(size_t count) const;
  bool paced() const { return baud_ != 0; }

 private:
  static constexpr size_t kBuffer = 256;  // bytes the line may have carried while we waited
  static constexpr std::chrono::milliseconds kInTransit{2};
  unsigned baud_;
  Clock::time_point line_free_{};
  bool quiet_;
  Clock::time_point drained_at_{};
};

}  // namespace vzsim
