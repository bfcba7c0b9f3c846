/*
 * Compresses one segment into the zlib format, using libdeflate at its highest level when Best is
 * chosen, and zlib's compress otherwise or as a fallback.
 */
#include "protocol/segment_encoder.h"

#include <libdeflate.h>
#include <zlib.h>

namespace protocol {

// Owns one libdeflate compressor; copying is deleted so that it is freed exactly once.
struct SegmentEncoder::Deflater {
  static constexpr int kBestLevel = 12;
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(kBestLevel);
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() { libdeflate_free_compressor(compressor); }
};

SegmentEncoder::SegmentEncoder(Compression compression) : m_compression(compression) {}

SegmentEncoder::~SegmentEncoder() = default;

bool SegmentEncoder::Compress(std::uint8_t* destination, std::size_t* length, const std::uint8_t* source,
                              std::size_t sourceLength) {
  if (m_compression == Compression::Best) {
    // The compressor is made on the first Best call and kept for later segments.
    if (!m_deflater) m_deflater = std::make_unique<Deflater>();
    if (m_deflater->compressor != nullptr) {
      const std::size_t made =
          libdeflate_zlib_compress(m_deflater->compressor, source, sourceLength, destination, *length);
      // libdeflate returns 0 when the output would not fit in *length; zlib then tries again with
      // the same capacity.
      if (made != 0) {
        *length = made;
        return true;
      }
    }
  }
  uLongf zlibLength = static_cast<uLongf>(*length);
  if (compress(destination, &zlibLength, source, static_cast<uLong>(sourceLength)) != Z_OK) return false;
  *length = zlibLength;
  return true;
}

}  // namespace protocol
