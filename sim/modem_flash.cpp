/*
 * Keeps the loader's writes. Each block is logged and copied into image_, which grows zero-filled
 * to the end of the highest block, and its range is merged into written_. gaps() reports the holes
 * in written_ in address order.
 */
#include "modem_flash.h"

#include <algorithm>

namespace vzsim {

void ModemFlash::write(uint32_t address, const std::vector<unsigned char>& data) {
  blocks_.push_back({address, static_cast<uint32_t>(data.size())});
  if (data.empty()) return;
  uint32_t start = address - kModemImageAddress;
  uint32_t end = start + static_cast<uint32_t>(data.size());
  if (image_.size() < end) image_.resize(end, 0);
  std::copy(data.begin(), data.end(), image_.begin() + start);

  // Merge [start, end) into the written ranges.
  auto it = written_.upper_bound(start);
  // Touching ranges merge too: with {0:100, 200:300}, writing [100, 200) leaves {0:300}.
  if (it != written_.begin() && std::prev(it)->second >= start) --it;
  while (it != written_.end() && it->first <= end) {
    start = std::min(start, it->first);
    end = std::max(end, it->second);
    it = written_.erase(it);
  }
  written_[start] = end;
}

std::vector<FlashBlock> ModemFlash::gaps() const {
  std::vector<FlashBlock> gaps;
  uint32_t at = 0;
  for (const auto& [start, end] : written_) {
    if (start > at) gaps.push_back({kModemImageAddress + at, start - at});
    at = end;
  }
  return gaps;
}

}  // namespace vzsim
