// The receive ring with arbitrary bytes in arbitrary chunks, taken out as lines or frames.
// Input: pairs of a control byte and data; the control byte's low six bits give the chunk's
// length, bit 7 says whether the worker then reads lines or frames. A control byte with all
// seven low bits set (0x7F, 0xFF) floods: its 63 bytes are appended 1024 times, which takes
// the indices round the ring's end and can overrun it. Floods are kept rare and short (they
// stop once twice the ring's size has been appended, and after one the worker reads once):
// a full ring makes every read look through 300,000 bytes.
#include <algorithm>
#include <vector>

#include "fuzz_entries.h"
#include "link/receive_ring.h"

namespace vzfuzz::receive_ring {

using devlink::ReceiveRing;

int FuzzOne(const std::uint8_t* data, std::size_t size) {
  static ReceiveRing ring;
  static std::vector<std::uint8_t> dest(ReceiveRing::kExtractBufferSize);
  ring.Reset();
  constexpr std::int64_t kFloodBudget = 2 * ReceiveRing::kSize;
  std::int64_t appended = 0;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t control = data[at++];
    const std::size_t chunk = std::min<std::size_t>(control & 0x3F, size - at);
    const bool flood = (control & 0x7F) == 0x7F && appended < kFloodBudget;
    for (int copy = 0; copy < (flood ? 1024 : 1); ++copy) ring.Append(data + at, chunk);
    appended += static_cast<std::int64_t>(chunk) * (flood ? 1024 : 1);
    at += chunk;
    for (int i = 0; i < (flood ? 1 : 4); ++i) {
      const bool frames = (control & 0x80) != 0;
      const int got = frames ? ring.ReadFrame(dest.data()) : ring.ReadLine(dest.data());
      if (got <= 0) break;
      // A frame is the largest body and its header at most; a line and its zero byte fit
      // the destination.
      if (frames) FUZZ_CHECK(got <= ReceiveRing::kLargestFrame - 1);
      else FUZZ_CHECK(static_cast<std::size_t>(got) < ReceiveRing::kExtractBufferSize && dest[got] == 0);
      FUZZ_CHECK(ring.PendingCount() >= 0);
    }
  }
  return 0;
}

}  // namespace vzfuzz::receive_ring
