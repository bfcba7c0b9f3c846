// ReadFrame over the receive ring: cutting replies out of what arrived, as the handset sends
// them (SYN SYN STX cmd code seg Body R_Body crc body ETX).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/receive_ring.h"
#include "ring_test_support.h"

namespace {

using devlink::ReceiveRing;
using Bytes = std::string;

// Little-endian: 0x01020304 is written as the bytes 04 03 02 01.
void PutLe32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A frame as it is on the line; the ring checks neither CRC nor ETX, so crc is a marker.
Bytes Frame(char cmd, std::uint8_t code, const Bytes& body, std::uint32_t bodyField) {
  // The header is 19 bytes: 3 start bytes, cmd, code, 2 of seg and three 4-byte fields. A frame is
  // 19 bytes plus the body plus the one end byte.
  Bytes frame = "\x96\x96\x82";
  frame += cmd;
  frame += static_cast<char>(code);
  frame += Bytes("\x01\x00", 2);  // seg
  PutLe32(frame, bodyField);
  PutLe32(frame, static_cast<std::uint32_t>(body.size()));
  PutLe32(frame, 0xC0FFEE00u);
  frame += body;
  frame += '\x83';
  return frame;
}
// The body field matches the body's real length here; only kAbsurdHeader makes the two differ.
Bytes Frame(char cmd, const Bytes& body) { return Frame(cmd, 0xC0, body, static_cast<std::uint32_t>(body.size())); }
// ReadFrame leaves out the frame's first byte, so each expected result is one byte shorter than
// the frame.
Bytes Taken(const Bytes& frame) { return frame.substr(1); }  // as ReadFrame hands it over

// 19 + 111 + 1 = 131 bytes on the line; ReadFrame returns 130.
const Bytes kSetupReply = Frame('s', Bytes(111, 'B'));
// 19 + 0 + 1 = 20 bytes on the line; ReadFrame returns 19.
const Bytes kWriteReply = Frame('w', "");
// Claims one byte more than the ring accepts as a body, while carrying no body at all.
const Bytes kAbsurdHeader = Frame('w', 0xC0, "", ReceiveRing::kLargestBody + 1);

struct FrameStep {
  Bytes append;
  int result;
  Bytes expected;
};

struct FrameCase {
  const char* name;
  std::vector<FrameStep> steps;
};

class ReadFrameCases : public ::testing::TestWithParam<FrameCase> {};

// Each step appends its bytes and then calls ReadFrame once; 0 means that no whole frame was there
// yet.
TEST_P(ReadFrameCases, CutsFramesOut) {
  ReceiveRing ring;
  std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);
  int stepNumber = 0;
  for (const FrameStep& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(stepNumber++));
    vztest::AppendText(ring, step.append);
    const int result = ring.ReadFrame(dest.data());
    ASSERT_EQ(result, step.result);
    if (result > 0) {
      EXPECT_EQ(Bytes(reinterpret_cast<const char*>(dest.data()), static_cast<std::size_t>(result)), step.expected);
    }
  }
}

// Each expected count is the frame's length minus its first byte (130 or 19). The split cases cut
// the 131-byte setup reply at 9, which is inside the 19-byte header, and at 60 and 90, which are
// inside the body; every partial step returns 0. In "TwoRepliesInOneArrival" one take yields only
// the first frame, so the second needs a call of its own. "LargestBodyIsWaitedFor" shows that a
// body field of exactly kLargestBody is believed and waited for, while one byte more is skipped.
INSTANTIATE_TEST_SUITE_P(
    ReceiveRing, ReadFrameCases,
    ::testing::Values(
        FrameCase{"StrayBytesBeforeAReply",
                  {{"\r\n+START\r\n\x96" + kSetupReply, 130, Taken(kSetupReply)}, {"", 0, ""}}},
        FrameCase{"SplitInsideTheHeader",
                  {{kSetupReply.substr(0, 9), 0, ""}, {kSetupReply.substr(9), 130, Taken(kSetupReply)}}},
        FrameCase{"SplitInsideTheBody",
                  {{kSetupReply.substr(0, 60), 0, ""},
                   {kSetupReply.substr(60, 30), 0, ""},
                   {kSetupReply.substr(90), 130, Taken(kSetupReply)}}},
        FrameCase{"TwoRepliesInOneArrival",
                  {{kWriteReply + kSetupReply, 19, Taken(kWriteReply)}, {"", 130, Taken(kSetupReply)}, {"", 0, ""}}},
        FrameCase{"AbsurdBodyIsSkipped",
                  {{kAbsurdHeader + kWriteReply, 19, Taken(kWriteReply)}, {"", 0, ""}}},
        FrameCase{"AbsurdBodyDoesNotBlockLaterReplies",
                  {{kAbsurdHeader, 0, ""}, {"noise", 0, ""}, {kSetupReply, 130, Taken(kSetupReply)}}},
        FrameCase{"LargestBodyIsWaitedFor",
                  {{Frame('w', 0xC0, "", ReceiveRing::kLargestBody), 0, ""}}},
        // Without any frame start, 19 bytes are taken as a frame of the length they claim;
        // the protocol's validation rejects it.
        FrameCase{"NoFrameStartIsReadAsAFrame", {{Bytes(19, '\0'), 19, Bytes(19, '\0')}}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST(ReceiveRingFrame, FrameAcrossTheEndOfTheRingIsWhole) {
  ReceiveRing ring;
  std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);
  // Each start position lies just before the ring wraps, so the header, or the body, is split
  // across the end of the buffer.
  for (std::int64_t position : {ReceiveRing::kSize - 1, ReceiveRing::kSize - 2, ReceiveRing::kSize - 50}) {
    SCOPED_TRACE(position);
    ring.Reset();
    // The ring is moved after Reset, so every position starts from an empty ring.
    vztest::MoveRingTo(ring, position);
    vztest::AppendText(ring, kSetupReply);
    ASSERT_EQ(ring.ReadFrame(dest.data()), 130);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(dest.data()), 130), Taken(kSetupReply));
  }
}

TEST(ReceiveRingFrame, OverflowAfterAFrameEmptiesTheRing) {
  ReceiveRing ring;
  std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);
  // A whole 20-byte frame followed by kOverflowLimit zero bytes: the take returns -1 and drops the
  // frame along with the rest.
  vztest::AppendText(ring, kWriteReply + Bytes(ReceiveRing::kOverflowLimit, '\0'));
  EXPECT_EQ(ring.ReadFrame(dest.data()), -1);
  EXPECT_EQ(ring.PendingCount(), 0);
  // After the overflow empties the ring, it cuts frames out again as usual.
  vztest::AppendText(ring, kWriteReply);
  EXPECT_EQ(ring.ReadFrame(dest.data()), 19);
}

}  // namespace
