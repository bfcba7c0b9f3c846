// Line-rate emulation: bytes cross the serial line no faster than the baud rate (10 bits a
// byte), and the USB serial converter hands received bytes to the host in packets of up to
// 62 bytes or when its 16 ms latency timer runs out, whichever comes first.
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
  explicit OutputPacer(unsigned baud) : baud_(baud) {}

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
  static constexpr std::chrono::milliseconds kLatency{16};

  unsigned baud_;  // 0: no pacing, bytes are due at once
  std::deque<Byte> bytes_;
  Clock::time_point line_free_{};
  Clock::time_point last_packet_{};
};

// Product to handset: how many received bytes the line lets through by now.
class InputPacer {
 public:
  explicit InputPacer(unsigned baud) : baud_(baud) {}
  // Bytes that may be read now (SIZE_MAX without pacing).
  size_t allowance(Clock::time_point now) const;
  void consumed(size_t bytes, Clock::time_point now);
  // When one more byte may be read.
  Clock::time_point next_byte() const;
  bool paced() const { return baud_ != 0; }

 private:
  static constexpr size_t kBuffer = 256;  // bytes the line may have carried while we waited
  unsigned baud_;
  Clock::time_point line_free_{};
};

}  // namespace vzsim
