// ReadLine over the receive ring.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "link/receive_ring.h"
#include "ring_test_support.h"

namespace {

using devlink::ReceiveRing;
using vztest::AppendText;

struct LineStep {
  std::string append;    // bytes that arrive before this take
  int result;            // what ReadLine returns
  std::string expected;  // the line, when result > 0
};

struct LineCase {
  const char* name;
  std::vector<LineStep> steps;
};

class ReadLineCases : public ::testing::TestWithParam<LineCase> {};

// Each step appends its bytes and then calls ReadLine once. Results: a positive value is the
// line's length; 0 means the ring is empty; -1 means no line end has arrived, or the ring
// overflowed.
TEST_P(ReadLineCases, YieldsLinesInOrder) {
  ReceiveRing ring;
  std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);
  int stepNumber = 0;
  for (const LineStep& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(stepNumber++));
    AppendText(ring, step.append);
    const int result = ring.ReadLine(dest.data());
    ASSERT_EQ(result, step.result);
    if (result > 0) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(dest.data()), static_cast<std::size_t>(result)), step.expected);
      EXPECT_EQ(dest[static_cast<std::size_t>(result)], 0) << "the line ends with a zero byte";
    }
  }
}

// "CrLfGivesTwoLines": "AB\r\nC\n" gives "AB\r\n" (4), then "\n" on its own (1), then "C\n" (2),
// then 0. "ZeroBytesInsideAreLeftOut": the 5 bytes "O\0K\0\r" give "OK\r\n", because the zero
// bytes are dropped and a lone CR is handed back as CR LF. "NoTerminatorConsumesNothing": the
// first 10 bytes stay pending, so with ".3\n" they form one 13-byte line.
INSTANTIATE_TEST_SUITE_P(
    ReceiveRing, ReadLineCases,
    ::testing::Values(
        LineCase{"CrLfGivesTwoLines",
                 {{"AB\r\nC\n", 4, "AB\r\n"}, {"", 1, "\n"}, {"", 2, "C\n"}, {"", 0, ""}}},
        LineCase{"ZeroBytesInsideAreLeftOut", {{std::string("O\0K\0\r", 5), 4, "OK\r\n"}, {"", 0, ""}}},
        LineCase{"LoneCarriageReturnEndsTheLine", {{"AB\rCD\n", 4, "AB\r\n"}, {"", 3, "CD\n"}}},
        LineCase{"NoTerminatorConsumesNothing",
                 {{"+CGMR: 1.2", -1, ""}, {"", -1, ""}, {".3\n", 13, "+CGMR: 1.2.3\n"}}},
        LineCase{"EmptyRing", {{"", 0, ""}}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(ReceiveRingLine, LineAcrossTheEndOfTheRingIsWhole) {
  ReceiveRing ring;
  std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);
  // kSize - 3 leaves room for "HEL" before the wrap; "LO\r\n" lands at the start of the buffer.
  vztest::MoveRingTo(ring, ReceiveRing::kSize - 3);
  AppendText(ring, "HELLO\r\n");
  ASSERT_EQ(ring.ReadLine(dest.data()), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dest.data()), 7), "HELLO\r\n");
  // The "\n" after "\r" comes back as its own one-byte line, which empties the ring.
  EXPECT_EQ(ring.ReadLine(dest.data()), 1);
  EXPECT_EQ(ring.PendingCount(), 0);
}

TEST(ReceiveRingLine, OverflowRuleEmptiesTheRing) {
  ReceiveRing ring;
  std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);

  // Just below the limit, an unterminated run stays pending; one byte more empties the ring.
  AppendText(ring, std::string(ReceiveRing::kOverflowLimit - 1, 'n'));
  EXPECT_EQ(ring.ReadLine(dest.data()), -1);
  EXPECT_EQ(ring.PendingCount(), ReceiveRing::kOverflowLimit - 1);
  AppendText(ring, "n");
  EXPECT_EQ(ring.ReadLine(dest.data()), -1);
  EXPECT_EQ(ring.PendingCount(), 0);

  // A complete line is dropped too when what stays behind it is over the limit.
  AppendText(ring, "OK\n" + std::string(ReceiveRing::kOverflowLimit, 'n'));
  EXPECT_EQ(ring.ReadLine(dest.data()), -1);
  EXPECT_EQ(ring.PendingCount(), 0);

  // Once emptied, the ring yields lines again.
  AppendText(ring, "OK\r\n");
  ASSERT_EQ(ring.ReadLine(dest.data()), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dest.data()), 4), "OK\r\n");
}

// More than the ring holds, unread: overwritten bytes are never copied beyond the ring's
// size, and a destination of kExtractBufferSize bytes is never overrun.
TEST(ReceiveRingLine, FloodBeyondTheRingStaysInsideTheDestination) {
  // A fixed seed makes the noise the same on every run.
  std::mt19937 random(7);
  for (const bool withLineEnds : {false, true}) {
    SCOPED_TRACE(withLineEnds ? "random bytes" : "letters only");
    ReceiveRing ring;
    std::vector<std::uint8_t> noise(1'000'000);
    for (auto& byte : noise) byte = withLineEnds ? static_cast<std::uint8_t>(random()) : 'A' + random() % 26;
    // Chunks of 299900 bytes: three full chunks and a last one of 100300, all appended with
    // nothing read in between.
    for (std::size_t at = 0; at < noise.size(); at += 299900)
      ring.Append(noise.data() + at, std::min<std::size_t>(299900, noise.size() - at));

    // 64 bytes of 0xEE after the kExtractBufferSize usable bytes; any of them changing would show
    // a write past the destination.
    constexpr std::size_t kGuard = 64;
    std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize + kGuard, 0xEE);
    int result;
    int takes = 0;
    // Takes lines until ReadLine returns 0 or -1. Each line stays below kOverflowLimit + 2, which
    // is the limit plus room for a line ending.
    while ((result = ring.ReadLine(dest.data())) > 0) {
      ASSERT_LT(result, ReceiveRing::kOverflowLimit + 2);
      ++takes;
    }
    EXPECT_EQ(result, -1) << "an overrun ring ends with -1";
    EXPECT_EQ(ring.PendingCount(), 0) << "after " << takes << " lines";
    for (std::size_t i = ReceiveRing::kExtractBufferSize; i < dest.size(); ++i) ASSERT_EQ(dest[i], 0xEE);

    // After the flood empties the ring, a plain 4-byte line comes through again.
    AppendText(ring, "OK\r\n");
    ASSERT_EQ(ring.ReadLine(dest.data()), 4) << "the ring works again after the flood";
  }
}

}  // namespace
