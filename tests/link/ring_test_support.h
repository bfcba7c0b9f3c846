#pragma once
// Helpers for driving a receive ring directly.
#include <cstdint>
#include <string>
#include <vector>

#include "link/receive_ring.h"

namespace vztest {

inline void AppendText(devlink::ReceiveRing& ring, const std::string& bytes) {
  ring.Append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Moves the ring's read and write index to `position` (with nothing pending) by passing
// lines through it.
inline void MoveRingTo(devlink::ReceiveRing& ring, std::int64_t position) {
  std::vector<std::uint8_t> sink(devlink::ReceiveRing::kExtractBufferSize);
  while (position > 0) {
    const std::int64_t step = std::min<std::int64_t>(position, 100000);
    AppendText(ring, std::string(static_cast<std::size_t>(step - 1), 'x') + "\n");
    ring.ReadLine(sink.data());
    position -= step;
  }
}

}  // namespace vztest
