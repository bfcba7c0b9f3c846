/*
 * Keeps received bytes in a ring of kSize bytes. Append copies in at the write index, wrapping at
 * the end, and counts pending bytes even past the ring's size. Readers index relative to the read
 * index through At, copy with CopyOut and advance with Consume. ReadLine cuts out one line that
 * ends at CR or at the current terminator. A ring whose pending count reaches kOverflowLimit is
 * emptied rather than read.
 */
#include "link/receive_ring.h"

#include <algorithm>
#include <cstring>

namespace devlink {

ReceiveRing::ReceiveRing() : m_pRing(new std::uint8_t[kSize]()) {}

void ReceiveRing::Append(const std::uint8_t* data, std::size_t n) {
  std::size_t left = n;
  while (left > 0) {
    const std::size_t room = static_cast<std::size_t>(kSize - m_nWriteIndex);
    const std::size_t chunk = std::min(left, room);
    std::memcpy(m_pRing.get() + m_nWriteIndex, data, chunk);
    data += chunk;
    left -= chunk;
    m_nWriteIndex = (m_nWriteIndex + static_cast<std::int64_t>(chunk)) % kSize;
  }
  m_pRing[m_nWriteIndex] = 0;
  m_nPending += static_cast<std::int64_t>(n);
}

void ReceiveRing::Reset() {
  m_nPending = 0;
  m_nWriteIndex = 0;
  m_nReadIndex = 0;
  m_nExpectedBody = 0;
  m_chTerminator = '\n';
}

std::uint8_t ReceiveRing::At(std::int64_t offset) const {
  // The double modulo keeps negative offsets in range: with read index 0, an offset of -1 maps to
  // kSize - 1, the ring's last byte.
  return m_pRing[((m_nReadIndex + offset) % kSize + kSize) % kSize];
}

void ReceiveRing::CopyOut(std::uint8_t* dest, std::int64_t count) const {
  const std::int64_t first = std::min(count, kSize - m_nReadIndex);
  std::memcpy(dest, m_pRing.get() + m_nReadIndex, static_cast<std::size_t>(first));
  std::memcpy(dest + first, m_pRing.get(), static_cast<std::size_t>(count - first));
}

void ReceiveRing::Consume(std::int64_t count) {
  m_nReadIndex = (m_nReadIndex + count) % kSize;
  m_nPending -= count;
}

// Bytes beyond the ring's size have overwritten older ones: never look further than it holds.
std::int64_t ReceiveRing::ScanLimit() const { return std::min(m_nPending, kSize); }

bool ReceiveRing::EmptyIfOverrun() {
  if (m_nPending < kOverflowLimit) return false;
  m_nPending = 0;
  m_nReadIndex = 0;
  m_nWriteIndex = 0;
  return true;
}

int ReceiveRing::ReadLine(std::uint8_t* dest) {
  if (m_nPending <= 0) return 0;

  const std::int64_t limit = ScanLimit();
  std::int64_t end = 0;
  while (end < limit && At(end) != '\r' && At(end) != m_chTerminator) ++end;
  // No line end within what is held means the line is incomplete: -1 is returned whether or not
  // the ring was emptied.
  if (end == limit) {
    EmptyIfOverrun();
    return -1;
  }

  int length = 0;
  for (std::int64_t i = 0; i < end; ++i) {
    const std::uint8_t c = At(i);
    if (c != '\r' && c != '\n' && c != 0) dest[length++] = c;
  }
  // A line that ends at CR comes out as CR LF: for pending "AB\r", dest gets "AB\r\n" and a zero,
  // length is 4, and three bytes are consumed.
  if (At(end) == '\r') {
    dest[length++] = '\r';
    dest[length++] = '\n';
  } else {
    dest[length++] = m_chTerminator;
  }
  // dest needs room for the scanned bytes plus three: two for CR LF and one for the zero.
  dest[length] = 0;
  Consume(end + 1);

  if (EmptyIfOverrun()) return -1;
  return length;
}

}  // namespace devlink
