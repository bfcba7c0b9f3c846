/*
 * Measures what sending an image would cost, for the whole image and for the part after the
 * bootloader area. For each it gives the segment count, the raw bytes and the compressed bytes,
 * using the transfer's own encoder. A single pass over the segments fills both totals.
 */
#include "wire_estimate.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "firmware/firmware_image.h"
#include "firmware/upgrade_rules.h"

namespace cli {

ImageWireEstimates EstimateWire(std::span<const std::uint8_t> image, protocol::Compression compression) {
  using firmware::CFirmwareImage;
  // The bootloader area is a whole number of segments, so the stack part's segments are the
  // whole image's from the third on.
  static_assert(firmware::CUpgradeRules::kBootloaderAreaSize % CFirmwareImage::kSegmentSize == 0);
  // Whole segments only; the static_assert above makes the division exact.
  constexpr std::uint64_t kBootSegments = firmware::CUpgradeRules::kBootloaderAreaSize / CFirmwareImage::kSegmentSize;

  ImageWireEstimates result;
  std::optional<WireEstimate>& stack = result.stackPart;
  if (image.size() > firmware::CUpgradeRules::kBootloaderAreaSize) {
    stack = WireEstimate{};
    stack->bytes = image.size() - firmware::CUpgradeRules::kBootloaderAreaSize;
    stack->segments = CFirmwareImage::CountSegments(stack->bytes);
  }
  result.wholeImage.bytes = image.size();
  result.wholeImage.segments = CFirmwareImage::CountSegments(image.size());

  // The transfer's own encoder.
  protocol::SegmentEncoder encoder(compression);
  // Sized by zlib's bound for one full segment, so a shorter last segment fits too.
  std::vector<std::uint8_t> compressed(compressBound(CFirmwareImage::kSegmentSize));
  for (std::uint64_t at = 0, index = 0; at < image.size(); at += CFirmwareImage::kSegmentSize, ++index) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(CFirmwareImage::kSegmentSize, image.size() - at));
    // Reset on each pass, because Compress reads it as the room available and writes back the size
    // produced.
    std::size_t size = compressed.size();
    if (!encoder.Compress(compressed.data(), &size, image.data() + at, length)) {
      // One segment that fails makes both totals unknown, rather than leaving a partial sum.
      result.wholeImage.compressedBytes.reset();
      if (stack) stack->compressedBytes.reset();
      break;
    }
    *result.wholeImage.compressedBytes += size;
    if (stack && index >= kBootSegments) *stack->compressedBytes += size;
  }
  return result;
}

}  // namespace cli
