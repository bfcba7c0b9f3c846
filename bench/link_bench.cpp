// ReadLine and ReadFrame emptying a receive ring full of handset replies, each beside the
// least work any extraction of the same items must do, measured in the same run: find each
// item's end with memchr (lines) or take its length as given (frames) and memcpy it out. Both
// sides first copy the same bytes in (Append, or a memcpy into a ring-sized buffer). The
// counters "readline_per_memchr_copy" and "readframe_per_memcpy" say how many times longer
// the ring takes for the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "time_loop.h"
#include "link/receive_ring.h"

namespace {

using devlink::ReceiveRing;

// Stays below the overflow limit, so the ring is never emptied by its overrun rule.
constexpr std::size_t kFill = 290000;

// The AT replies of a dialogue, repeated until the ring holds kFill bytes of whole lines.
const std::vector<std::uint8_t>& ReplyLines() {
  static const std::vector<std::uint8_t> bytes = [] {
    static const char* kReplies[] = {"OK\r\n",
                                     "+HWVER: S9AA0000000 V1.2.3\r\n",
                                     "VZ_SAT_VEL_NORMAL_V1.4.1 Mar 21 2016 14:05:09\r\n",
                                     "NV_VER1.00\r\n",
                                     "OK+SYSVer:VZM_v2.14_ML_VL_Mar 21 2016 14:05:09\r\n",
                                     "+UPAPP\r\n",
                                     "+START\r\n",
                                     "ERROR\r\n"};
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0;; ++i) {
      const std::string line = kReplies[i % std::size(kReplies)];
      if (out.size() + line.size() > kFill) break;
      out.insert(out.end(), line.begin(), line.end());
    }
    return out;
  }();
  return bytes;
}

// One reply frame as the handset sends it: SYN SYN STX cmd code seg Body R_Body crc body ETX.
void PutReply(std::vector<std::uint8_t>& out, std::uint8_t cmd, std::uint16_t seg, std::uint32_t body) {
  const std::uint8_t header[] = {0x96,
                                 0x96,
                                 0x82,
                                 cmd,
                                 0xC0,
                                 static_cast<std::uint8_t>(seg),
                                 static_cast<std::uint8_t>(seg >> 8),
                                 static_cast<std::uint8_t>(body),
                                 static_cast<std::uint8_t>(body >> 8),
                                 0,
                                 0,
                                 static_cast<std::uint8_t>(body),
                                 static_cast<std::uint8_t>(body >> 8),
                                 0,
                                 0,
                                 0x12,
                                 0x34,
                                 0x56,
                                 0x78};
  out.insert(out.end(), std::begin(header), std::end(header));
  for (std::uint32_t i = 0; i < body; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  out.push_back(0x83);
}

// Write replies (20 bytes on the line) with a setup response (131 bytes) every 64 of them,
// until the ring holds kFill bytes of whole frames; `lengths` gets each frame's length as
// ReadFrame hands it out (without its first SYN).
struct ReplyFrames {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> lengths;
};

const ReplyFrames& Frames() {
  static const ReplyFrames frames = [] {
    ReplyFrames f;
    for (std::uint16_t seg = 0;; ++seg) {
      const bool setup = seg % 64 == 0;
      const std::uint32_t body = setup ? 111 : 0;
      if (f.bytes.size() + body + 20 > kFill) break;
      PutReply(f.bytes, setup ? 's' : 'w', seg, body);
      f.lengths.push_back(body + 19);
    }
    return f;
  }();
  return frames;
}

double g_memchr_copy_seconds = 0;
double g_memcpy_seconds = 0;

void BM_MemchrCopyLines(benchmark::State& state) {
  const auto& lines = ReplyLines();
  std::vector<std::uint8_t> ring(ReceiveRing::kSize);
  std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);
  std::size_t count = 0;
  g_memchr_copy_seconds = TimeLoop(state, [&] {
    std::memcpy(ring.data(), lines.data(), lines.size());
    const std::uint8_t* at = ring.data();
    const std::uint8_t* const end = ring.data() + lines.size();
    while (at < end) {
      const auto* eol = static_cast<const std::uint8_t*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      const std::size_t length = static_cast<std::size_t>(eol - at) + 1;
      std::memcpy(dest.data(), at, length);
      benchmark::DoNotOptimize(dest.data());
      at += length;
      ++count;
    }
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.counters["lines"] = static_cast<double>(count) / static_cast<double>(state.iterations());
}

void BM_RingReadLine(benchmark::State& state) {
  const auto& lines = ReplyLines();
  ReceiveRing ring;
  std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);
  std::size_t count = 0;
  const double seconds = TimeLoop(state, [&] {
    ring.Reset();
    ring.Append(lines.data(), lines.size());
    int length = 0;
    while ((length = ring.ReadLine(dest.data())) > 0) {
      benchmark::DoNotOptimize(dest.data());
      ++count;
    }
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  // Each reply gives its line and then the empty line of its line feed.
  state.counters["lines"] = static_cast<double>(count) / static_cast<double>(state.iterations());
  if (g_memchr_copy_seconds > 0) state.counters["readline_per_memchr_copy"] = seconds / g_memchr_copy_seconds;
}

void BM_MemcpyFrames(benchmark::State& state) {
  const auto& frames = Frames();
  std::vector<std::uint8_t> ring(ReceiveRing::kSize);
  std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);
  g_memcpy_seconds = TimeLoop(state, [&] {
    std::memcpy(ring.data(), frames.bytes.data(), frames.bytes.size());
    const std::uint8_t* at = ring.data();
    for (const std::size_t length : frames.lengths) {
      std::memcpy(dest.data(), at + 1, length);
      benchmark::DoNotOptimize(dest.data());
      at += length + 1;
    }
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames.bytes.size()));
  state.counters["frames"] = static_cast<double>(frames.lengths.size());
}

void BM_RingReadFrame(benchmark::State& state) {
  const auto& frames = Frames();
  ReceiveRing ring;
  std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);
  std::size_t count = 0;
  const double seconds = TimeLoop(state, [&] {
    ring.Reset();
    ring.Append(frames.bytes.data(), frames.bytes.size());
    while (ring.ReadFrame(dest.data()) > 0) {
      benchmark::DoNotOptimize(dest.data());
      ++count;
    }
  });
  if (count != state.iterations() * frames.lengths.size()) state.SkipWithError("ReadFrame missed frames");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames.bytes.size()));
  state.counters["frames"] = static_cast<double>(count) / static_cast<double>(state.iterations());
  if (g_memcpy_seconds > 0) state.counters["readframe_per_memcpy"] = seconds / g_memcpy_seconds;
}

}  // namespace

// Each reference runs just before the benchmark that divides by it.
BENCHMARK(BM_MemchrCopyLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RingReadLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RingReadFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
