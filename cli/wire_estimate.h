#pragma once
// What a send window puts on the wire: its 64 KiB segments, their bytes, and the bytes they
// compress to with the transfer's encoder as the upgrade would choose it.
#include <cstdint>
#include <optional>
#include <span>

#include "protocol/segment_encoder.h"

namespace cli {

struct WireEstimate {
  std::uint32_t segments = 0;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> compressedBytes = 0;  // none when a segment could not be compressed
};

struct ImageWireEstimates {
  WireEstimate wholeImage;                 // the bootloader area with the rest
  std::optional<WireEstimate> stackPart;   // after the bootloader area; none when nothing follows it
};

ImageWireEstimates EstimateWire(std::span<const std::uint8_t> image, protocol::Compression compression);

}  // namespace cli
