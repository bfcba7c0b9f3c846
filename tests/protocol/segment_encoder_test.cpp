// The stronger encoder falls back to zlib for a segment whose stream would not fit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "protocol/segment_encoder.h"

namespace {

using protocol::Compression;
using protocol::SegmentEncoder;

std::vector<std::uint8_t> Inflate(const std::uint8_t* stream, std::size_t length, std::size_t expected) {
  std::vector<std::uint8_t> out(expected);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, stream, static_cast<uLong>(length)) != Z_OK) return {};
  out.resize(size);
  return out;
}

// A segment of bytes in 0..199: nearly incompressible, and one on which libdeflate's stream
// comes out a few bytes longer than zlib's.
std::vector<std::uint8_t> NearlyRandomSegment() {
  std::vector<std::uint8_t> segment(65536);
  std::mt19937 rng(3);
  for (auto& b : segment) b = static_cast<std::uint8_t>(rng() % 200);
  return segment;
}

TEST(SegmentEncoder, BestFallsBackToZlibWhenItsStreamDoesNotFitAndFailsOnlyWhenNeitherDoes) {
  const std::vector<std::uint8_t> segment = NearlyRandomSegment();
  std::vector<std::uint8_t> zlibStream(compressBound(segment.size()));
  uLongf zlibLength = zlibStream.size();
  ASSERT_EQ(compress(zlibStream.data(), &zlibLength, segment.data(), segment.size()), Z_OK);
  zlibStream.resize(zlibLength);

  SegmentEncoder best(Compression::Best);
  std::vector<std::uint8_t> out(2 * segment.size());
  std::size_t length = out.size();
  ASSERT_TRUE(best.Compress(out.data(), &length, segment.data(), segment.size()));
  ASSERT_GT(length, zlibStream.size()) << "the fixture no longer makes libdeflate's stream the longer one";

  // Room for zlib's stream only: the segment goes as zlib made it, and inflates.
  length = zlibStream.size();
  ASSERT_TRUE(best.Compress(out.data(), &length, segment.data(), segment.size()));
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<long>(length)), zlibStream);
  EXPECT_EQ(Inflate(out.data(), length, segment.size()), segment);

  length = zlibStream.size() - 1;
  EXPECT_FALSE(best.Compress(out.data(), &length, segment.data(), segment.size()));
}

}  // namespace
