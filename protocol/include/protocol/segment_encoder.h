#pragma once
// Compression of one 64 KiB segment into a zlib stream, which the handset inflates whichever
// encoder made it: zlib at its default level, or libdeflate at its strongest level on request.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace protocol {

enum class Compression {
  Default,  // zlib's compress(), as the handsets in the field have always been sent
  Best,     // libdeflate level 12: some 2 % fewer bytes on the line, about 15 ms a segment
};

class SegmentEncoder {
 public:
  explicit SegmentEncoder(Compression compression = Compression::Default);
  ~SegmentEncoder();
  SegmentEncoder(const SegmentEncoder&) = delete;
  SegmentEncoder& operator=(const SegmentEncoder&) = delete;

  // Compresses `source` into `destination` (room for `*length` bytes); on success `*length`
  // is the stream's length. A stream of the stronger encoder that does not fit (or an encoder
  // that could not be made) falls back to zlib for this segment.
  bool Compress(std::uint8_t* destination, std::size_t* length, const std::uint8_t* source,
                std::size_t sourceLength);

 private:
  struct Deflater;
  Compression m_compression;
  std::unique_ptr<Deflater> m_deflater;  // made on the first segment of the stronger encoder
};

}  // namespace protocol
