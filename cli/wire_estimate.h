#pragma once
// What a send window puts on the wire: its 64 KiB segments, their bytes, and the bytes they
// compress to with the transfer's default encoder (zlib's default level).
#include <cstdint>
#include <optional>
#include <span>

namespace cli {

struct WireEstimate {
  std::uint32_t segments = 0;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> compressedBytes = 0;  // none when zlib could not compress a segment
};

struct ImageWireEstimates {
  WireEstimate wholeImage;                 // the bootloader area with the rest
  std::optional<WireEstimate> stackPart;   // after the bootloader area; none when nothing follows it
};

ImageWireEstimates EstimateWire(std::span<const std::uint8_t> image);

}  // namespace cli
