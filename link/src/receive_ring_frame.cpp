// Cutting download frames out of the receive ring. A frame on the line is
// SYN SYN STX cmd code seg(2) Body(4) R_Body(4) crc(4) body ETX; the ring hands it out
// without its first SYN, so Body + 19 bytes. Checking the header's CRC and the ETX is the
// protocol's business, not the ring's.
#include <algorithm>

#include "link/receive_ring.h"

namespace devlink {
namespace {

constexpr std::uint8_t kSyn = 0x96;
constexpr std::uint8_t kStx = 0x82;
constexpr std::int64_t kFrameOverhead = 19;  // header without its first SYN, plus ETX
constexpr std::int64_t kHeaderLength = 18;   // SYN STX cmd code seg Body R_Body crc
constexpr std::int64_t kBodyOffset = 6;      // of the 32-bit Body field, from the second SYN

}  // namespace

// Moves the read index to the second SYN of the first SYN SYN STX. The byte just before the
// read index takes part, so a read index left on a second SYN is found at once. Returns
// whether a frame start was found.
bool ReceiveRing::SeekFrameStart() {
  const std::int64_t limit = ScanLimit();
  for (std::int64_t i = 0; i + 1 < limit; ++i) {
    if (At(i - 1) == kSyn && At(i) == kSyn && At(i + 1) == kStx) {
      Consume(i);
      return true;
    }
  }
  return false;
}

int ReceiveRing::ReadFrame(std::uint8_t* dest) {
  // Once a search has found no frame start, none lies ahead in this call either: skipping
  // a bad header then needs no new search.
  bool startMayFollow = true;
  for (;;) {
    if (startMayFollow) startMayFollow = SeekFrameStart();
    if (m_nPending < m_nExpectedBody + kFrameOverhead) return 0;

    const std::uint32_t body = static_cast<std::uint32_t>(At(kBodyOffset)) |
                               static_cast<std::uint32_t>(At(kBodyOffset + 1)) << 8 |
                               static_cast<std::uint32_t>(At(kBodyOffset + 2)) << 16 |
                               static_cast<std::uint32_t>(At(kBodyOffset + 3)) << 24;
    if (body > kLargestBody) {
      // No frame of this protocol is that long: waiting for it would wait forever while
      // the ring overruns. Skip the bad header and look again.
      Consume(kHeaderLength);
      m_nExpectedBody = 0;
      continue;
    }
    m_nExpectedBody = body;

    const std::int64_t length = m_nExpectedBody + kFrameOverhead;
    if (m_nPending < length) return 0;
    CopyOut(dest, length);
    Consume(length);
    m_nExpectedBody = 0;

    if (EmptyIfOverrun()) return -1;
    return static_cast<int>(length);
  }
}

}  // namespace devlink
