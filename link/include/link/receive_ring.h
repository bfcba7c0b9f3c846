#pragma once
// The port's receive ring: 300,000 bytes that the event thread appends to and the worker
// takes complete text lines (ReadLine) or download frames (ReadFrame) out of. The ring never
// refuses bytes: an append may overwrite bytes not yet consumed, and the extractors then find
// the overflow (299,900 or more pending after an extraction empties the ring, result -1).
//
// Not thread-safe by itself: the port holds its ring lock around every call.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace devlink {

class ReceiveRing {
 public:
  static constexpr std::int64_t kSize = 300000;
  // Pending bytes at or above this after an extraction mean the ring has overrun.
  static constexpr std::int64_t kOverflowLimit = 299900;
  // A destination must hold this much: a line as long as the ring, the two characters a line
  // may gain, and its closing zero byte. Frames are never longer than kLargestFrame.
  static constexpr std::size_t kExtractBufferSize = kSize + 3;
  // The largest frame of the download protocol: a 131,072-byte body plus header and ETX.
  static constexpr std::uint32_t kLargestBody = 131072;
  static constexpr std::int64_t kLargestFrame = kLargestBody + 20;

  ReceiveRing();

  // Stores n bytes at the write index, wrapping at the end; the byte at the new write index
  // is set to 0 and the pending count grows by n.
  void Append(const std::uint8_t* data, std::size_t n);

  // One text line up to the first carriage return or line terminator, without the carriage
  // returns, line feeds and zero bytes inside it, followed by "\r\n" (ended by a carriage
  // return) or the terminator, and a zero byte. Result: its length; 0 for an empty ring; -1
  // when no complete line is pending or the ring overran.
  int ReadLine(std::uint8_t* dest);

  // One download frame without its first SYN (Body + 19 bytes). Result: its length; 0 while
  // none is complete; -1 when the ring overran.
  int ReadFrame(std::uint8_t* dest);

  // Empties the ring (indices, pending count, expected body length) and sets the line
  // terminator back to line feed. The ring's memory is left as it is.
  void Reset();

  std::int64_t PendingCount() const { return m_nPending; }

 private:
  std::uint8_t At(std::int64_t offset) const;  // the byte `offset` positions from the read index
  void CopyOut(std::uint8_t* dest, std::int64_t count) const;
  void Consume(std::int64_t count);
  std::int64_t ScanLimit() const;  // bytes an extractor may look at
  bool EmptyIfOverrun();
  bool SeekFrameStart();

  std::unique_ptr<std::uint8_t[]> m_pRing;
  std::int64_t m_nPending = 0;
  std::int64_t m_nWriteIndex = 0;
  std::int64_t m_nReadIndex = 0;
  std::int64_t m_nExpectedBody = 0;
  std::uint8_t m_chTerminator = '\n';
};

}  // namespace devlink
