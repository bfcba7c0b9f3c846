// The time left and throughput shown during a transfer, fed acknowledgements at chosen times.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "protocol/transfer_estimate.h"

namespace protocol {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// One segment's size; totals and acknowledged counts in the table are whole multiples of it.
constexpr std::uint64_t kSegment = 65536;

// An acknowledgement given to Acknowledged at atMs after Begin, carrying the running total of
// bytes confirmed so far, not a per-segment increment.
struct Ack {
  int atMs;
  std::uint64_t sentBytes;
};

// tail is the wait after the last byte, which Begin adds to the time left; rate and leftSeconds
// are nullopt where Progress must report them as unknown.
struct Case {
  std::string name;
  std::uint64_t totalBytes;
  milliseconds tail;
  std::vector<Ack> acks;
  std::optional<std::uint64_t> rate;     // bytes a second after the last ack
  std::optional<std::int64_t> leftSeconds;
};

// One segment every 500 ms: 131,072 bytes a second.
std::vector<Ack> Steady(int segments, int fromMs = 0, std::uint64_t fromBytes = 0) {
  // Ack i lands at fromMs + 500*i with fromBytes + 65536*i, so Steady(40, 15000, 21 * kSegment)
  // carries on exactly where an ack at 15000 ms with 21 segments left off.
  std::vector<Ack> acks;
  for (int i = 1; i <= segments; ++i) acks.push_back({fromMs + 500 * i, fromBytes + kSegment * i});
  return acks;
}

// Appends b after a; the result is fed to Acknowledged in this order, so the times must not go
// backwards.
std::vector<Ack> Then(std::vector<Ack> a, const std::vector<Ack>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// In the stall row, 20 steady acks end at 10 s and the 21st comes at 15 s instead of 10.5 s; the
// rate drops to 56504 and the 79 segments left give 92 s. Forty steady acks after the stall bring
// the rate back to 129706. In the last-segment row, nothing is left to send, so only the 32.3 s
// tail is left, rounded up to 33.
TEST(TransferEstimate, Table) {
  const Case cases[] = {
      {"nothing acknowledged yet: unknown", 100 * kSegment, milliseconds(300), {}, std::nullopt, std::nullopt},
      {"one acknowledgement: still unknown (start-up in it)", 100 * kSegment, milliseconds(300), Steady(1),
       std::nullopt, std::nullopt},
      {"steady rate: the rest at that rate plus the finish", 100 * kSegment, milliseconds(300), Steady(20),
       2 * kSegment, 41},  // 80 segments at 2 a second = 40 s, + 0.3 s, rounded up
      {"a 4.5 s stall lowers the rate for about the time it lasted", 100 * kSegment, milliseconds(0),
       Then(Steady(20), {{10000 + 5000, 21 * kSegment}}), 56504, 92},
      {"the stall's rate recovers with steady segments after it", 100 * kSegment, milliseconds(0),
       Then(Then(Steady(20), {{15000, 21 * kSegment}}), Steady(40, 15000, 21 * kSegment)), 129706, 20},
      {"a retransmitted segment is acknowledged once, later", 100 * kSegment, milliseconds(0),
       Then(Steady(10), {{5000 + 1000, 11 * kSegment}}), 119192, 49},
      {"the last segment: only the finish and the reboot wait are left", 10 * kSegment, milliseconds(32300),
       Steady(10), 2 * kSegment, 33},
      {"all sent with a single segment: the tail is known without a rate", kSegment, milliseconds(1200), Steady(1),
       std::nullopt, 2},
      {"acknowledged bytes beyond the total are the total", 2 * kSegment, milliseconds(0),
       {{500, kSegment}, {1000, 5 * kSegment}}, 2 * kSegment, 0},
  };
  // The start is 1000 s past the clock's epoch, so the acks are never placed at a zero time point.
  const auto start = platform::Clock::TimePoint{} + seconds(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferEstimate estimate;
    estimate.Begin(start, c.totalBytes, c.tail);
    for (const Ack& a : c.acks) estimate.Acknowledged(start + milliseconds(a.atMs), a.sentBytes);
    const TransferProgress p = estimate.Progress();
    EXPECT_EQ(p.totalBytes, c.totalBytes);
    // The last row acknowledges 5 segments of a 2-segment total, and sentBytes must be held to the
    // total.
    EXPECT_LE(p.sentBytes, c.totalBytes);
    EXPECT_EQ(p.bytesPerSecond, c.rate);
    ASSERT_EQ(p.timeLeft.has_value(), c.leftSeconds.has_value());
    if (c.leftSeconds) {
      EXPECT_EQ(p.timeLeft->count(), *c.leftSeconds);
      EXPECT_GE(p.timeLeft->count(), 0);
    }
  }
}

// With 60 segments at one per 500 ms and no tail, the time left, once known, never rises, falls by
// at most a second per ack and reaches 0 at the last one.
TEST(TransferEstimate, TimeLeftFallsSteadilyAtASteadyPace) {
  TransferEstimate estimate;
  const auto start = platform::Clock::TimePoint{};
  estimate.Begin(start, 60 * kSegment, milliseconds(0));
  std::int64_t previous = -1;
  for (const Ack& a : Steady(60)) {
    estimate.Acknowledged(start + milliseconds(a.atMs), a.sentBytes);
    const auto left = estimate.Progress().timeLeft;
    if (!left) continue;
    if (previous >= 0) {
      EXPECT_LE(left->count(), previous);
      EXPECT_GE(left->count(), previous - 1) << "no jumps at a steady pace";
    }
    previous = left->count();
  }
  EXPECT_EQ(previous, 0);
}

}  // namespace
}  // namespace protocol
