// The receive ring with arbitrary bytes in arbitrary chunks, taken out as lines or frames.
// Input: pairs of a control byte and data; the control byte's low bits give the chunk's
// length, its high bit whether the worker then reads lines or frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/receive_ring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static devlink::ReceiveRing ring;
  static std::vector<std::uint8_t> dest(devlink::ReceiveRing::kExtractBufferSize);
  ring.Reset();
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t control = data[at++];
    const std::size_t chunk = std::min<std::size_t>(control & 0x3F, size - at);
    ring.Append(data + at, chunk);
    at += chunk;
    for (int i = 0; i < 4; ++i) {
      const int got = (control & 0x80) ? ring.ReadFrame(dest.data()) : ring.ReadLine(dest.data());
      if (got <= 0) break;
    }
  }
  return 0;
}
