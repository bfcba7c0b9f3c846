// Cost of preparing one write request (compress a 64 KiB segment, frame it, CRC the header)
// beside zlib's compress alone on the same segments (counter "prepare_per_compress": how many
// times longer the whole preparation takes); and the CRC-32 of the frame path
// (protocol::Crc32) beside zlib's crc32 on the same bytes, at the lengths the protocol checks
// (header 13, setup body 13, finish body 46, setup response body 107) and over a segment. The
// counter "frame_path_per_zlib" is how many times longer the frame path's CRC takes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "time_loop.h"
#include "protocol/crc_date.h"
#include "protocol/download_host.h"
#include "protocol/download_transfer.h"

namespace {

constexpr std::size_t kSegments = 32;

// zlib compress alone, measured first, for the ratio of the whole preparation.
double g_compress_seconds = 0;

// Firmware-like bytes: Thumb-style code with repeated idioms, literal pools of flash and RAM
// addresses, tables of texts, and erased (0xFF) padding between sections.
std::vector<std::uint8_t> MakeFirmware(std::size_t length) {
  std::vector<std::uint8_t> image;
  image.reserve(length);
  std::uint32_t x = 0x1234567;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  static const std::uint16_t kIdioms[] = {0xB580, 0xAF00, 0x4618, 0xBD80, 0x2300, 0x6813, 0x9B01, 0xF7FF,
                                          0x4770, 0xE7FE, 0x3301, 0x2B00, 0xD1F8, 0x6878, 0x60FB, 0x1C5A};
  static const char* kTexts[] = {"VZ_SAT stack task started\n", "ERROR: invalid parameter %d\n",
                                 "AT+UPMODE=507;+CEXT=1\r", "NV item %04x not found\n", "satellite link lost\n"};
  while (image.size() < length) {
    const std::uint32_t section = next() % 10;
    if (section < 6) {  // code
      for (int i = 0; i < 512; ++i) {
        const std::uint32_t r = next();
        const std::uint16_t op = (r & 7) != 0 ? kIdioms[(r >> 2) & 15] : static_cast<std::uint16_t>(r >> 8);
        image.push_back(static_cast<std::uint8_t>(op));
        image.push_back(static_cast<std::uint8_t>(op >> 8));
      }
    } else if (section < 8) {  // literal pool
      for (int i = 0; i < 64; ++i) {
        const std::uint32_t base = (next() & 1) != 0 ? 0x08010000u : 0x20000000u;
        const std::uint32_t value = base + (next() & 0xFFFC);
        for (int b = 0; b < 4; ++b) image.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
      }
    } else if (section < 9) {  // texts
      for (int i = 0; i < 24; ++i) {
        const std::string text = kTexts[next() % 5];
        image.insert(image.end(), text.begin(), text.end());
        image.push_back(0);
      }
    } else {  // erased flash
      image.insert(image.end(), 256 + next() % 1024, 0xFF);
    }
  }
  image.resize(length);
  return image;
}

const std::vector<std::uint8_t>& Firmware() {
  static const std::vector<std::uint8_t> image = MakeFirmware(kSegments * protocol::kSegmentSize);
  return image;
}

// Takes the frames and forgets them.
class NullHost : public protocol::DownloadHost {
 public:
  std::size_t bytesOut = 0;
  void WritePort(const std::uint8_t*, std::size_t length) override { bytesOut += length; }
  void SwitchPortToLineMode() override {}
  void StartNvRebuild(std::function<void()>) override {}
  platform::Clock::Duration WaitAfterFinish() const override { return {}; }
  void SetTimer(std::uint32_t, std::uint32_t) override {}
  void KillTimer(std::uint32_t) override {}
  void PostWire(const msg::Wire&) override {}
  void Completed(res::TextId) override {}
  void Disconnect() override {}
  void DisconnectShowing(res::TextId) override {}
  void RemoveCloseFromSystemMenu() override {}
  void RestoreSystemMenu() override {}
  void Log(const std::string&, platform::COLORREF, int) override {}
  int BaudRate() const override { return 460800; }
  int SetupMode() const override { return 0; }
  std::uint32_t TotalSegments() const override { return kSegments; }
  bool SegmentDump() const override { return false; }
  bool NvDiffer() const override { return false; }
  bool HandsetBspValid() const override { return true; }
  protocol::SendWindow GetSendWindow() const override { return {Firmware().data(), Firmware().size()}; }
  std::string ImageStackVersion() const override { return "VZ_SAT_V1.4.2"; }
};

void BM_ZlibCompressOnly(benchmark::State& state) {
  const auto& image = Firmware();
  std::vector<std::uint8_t> out(protocol::kMaxCompressedSize);
  std::size_t segment = 0;
  std::size_t compressed = 0;
  g_compress_seconds = TimeLoop(state, [&] {
    uLongf length = out.size();
    compress(out.data(), &length, image.data() + segment * protocol::kSegmentSize, protocol::kSegmentSize);
    benchmark::DoNotOptimize(out.data());
    compressed += length;
    segment = (segment + 1) % kSegments;
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * protocol::kSegmentSize);
  state.counters["ratio"] = static_cast<double>(compressed) /
                            (static_cast<double>(state.iterations()) * protocol::kSegmentSize);
}
BENCHMARK(BM_ZlibCompressOnly);

void BM_PrepareWriteRequest(benchmark::State& state) {
  NullHost host;
  protocol::CDownloadTransfer transfer(host);
  int segment = 0;
  const double seconds = TimeLoop(state, [&] {
    transfer.SetCurDataCount(segment);
    transfer.SendNext();  // compress, frame, header CRC, hand to the port
    segment = (segment + 1) % static_cast<int>(kSegments);
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * protocol::kSegmentSize);
  state.counters["line_bytes_per_segment"] =
      static_cast<double>(host.bytesOut) / static_cast<double>(state.iterations());
  if (g_compress_seconds > 0) state.counters["prepare_per_compress"] = seconds / g_compress_seconds;
}
BENCHMARK(BM_PrepareWriteRequest);

// zlib's time for each length, measured just before the frame path's at that length.
std::map<std::int64_t, double> g_zlib_crc_seconds;

void BM_ZlibCrc32(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::uint8_t* data = Firmware().data();
  g_zlib_crc_seconds[state.range(0)] = TimeLoop(state, [&] {
    benchmark::DoNotOptimize(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(length)));
    benchmark::ClobberMemory();
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void BM_FramePathCrc32(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::uint8_t* data = Firmware().data();
  const double seconds = TimeLoop(state, [&] {
    benchmark::DoNotOptimize(protocol::Crc32(data, length));
    benchmark::ClobberMemory();
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
  if (const auto zlib = g_zlib_crc_seconds.find(state.range(0)); zlib != g_zlib_crc_seconds.end() && zlib->second > 0) {
    state.counters["frame_path_per_zlib"] = seconds / zlib->second;
  }
}

void CrcLengths(benchmark::internal::Benchmark* b) {
  for (const std::int64_t length : {std::int64_t{13}, std::int64_t{46}, std::int64_t{107}, std::int64_t{protocol::kSegmentSize}}) {
    b->Arg(length);
  }
}
BENCHMARK(BM_ZlibCrc32)->Apply(CrcLengths);
BENCHMARK(BM_FramePathCrc32)->Apply(CrcLengths);

}  // namespace

BENCHMARK_MAIN();
