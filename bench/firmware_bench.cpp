// The version scan of a largest-size image, beside the bandwidth of memchr over the same
// buffer in the same run: the scan's counter "memchr_per_scan" is how many times faster
// memchr walks the image than the scan does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "firmware/firmware_image.h"
#include "firmware/firmware_versions.h"
#include "firmware/quiet_firmware_host.h"

namespace {

constexpr unsigned char kAbsentByte = 0x01;

// 29 MiB of random bytes (never kAbsentByte) with a valid version block near the start.
const std::vector<std::uint8_t>& Image() {
  static const std::vector<std::uint8_t> image = [] {
    std::vector<std::uint8_t> bytes(firmware::CFirmwareImage::kMaxImageSize);
    std::mt19937 random(2016);
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(random());
      if (b == kAbsentByte) b = 0;
    }
    auto put = [&](std::size_t at, const char* text) { std::memcpy(&bytes[at], text, std::strlen(text) + 1); };
    put(85, "S9AA0000000 V1.2.3");
    put(1000, "A0712639-C1F7-43ad-887E-42BA1473A4BBVZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ");
    put(1500, "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09");
    put(2000, "NV_VER0102");
    return bytes;
  }();
  return image;
}

// memchr's bandwidth measured by the first benchmark, for the scan's ratio.
double g_memchr_bytes_per_second = 0;

// Bytes per second over the loop of `state`, timed around the loop itself.
template <typename Body>
double RunTimed(benchmark::State& state, std::size_t bytes, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  return elapsed.count() > 0 ? static_cast<double>(state.iterations() * bytes) / elapsed.count() : 0;
}

void BM_MemchrOverImage(benchmark::State& state) {
  const auto& image = Image();
  g_memchr_bytes_per_second = RunTimed(state, image.size(), [&] {
    benchmark::DoNotOptimize(std::memchr(image.data(), kAbsentByte, image.size()));
  });
}

void BM_ScanImageVersions(benchmark::State& state) {
  const auto& image = Image();
  firmware::QuietFirmwareHost host("image.bin");
  firmware::CFirmwareVersions versions(host);
  bool refused = false;
  const double scan = RunTimed(state, image.size(), [&] {
    refused |= !versions.scan_image_versions(image.data(), image.size());
  });
  if (refused) state.SkipWithError("the scan refused the image");
  if (scan > 0 && g_memchr_bytes_per_second > 0) state.counters["memchr_per_scan"] = g_memchr_bytes_per_second / scan;
}

}  // namespace

BENCHMARK(BM_MemchrOverImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanImageVersions)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
