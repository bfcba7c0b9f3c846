// What the modem handset's flash loader was told to do to its flash: the sectors erased, in
// order, and the write blocks, assembled into the image from kModemImageAddress up to the
// end of the highest block. Bytes no block wrote are zero and are reported as gaps.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "modem_packet.h"

namespace vzsim {

struct FlashBlock {
  uint32_t address = 0;
  uint32_t length = 0;
};

class ModemFlash {
 public:
  void erase(unsigned sector) { erased_.push_back(sector); }
  // Stores a block the loader took (modem_packet_fault() found nothing wrong with it).
  void write(uint32_t address, const std::vector<unsigned char>& data);

  const std::vector<unsigned>& erased_sectors() const { return erased_; }
  const std::vector<FlashBlock>& blocks() const { return blocks_; }
  // The image: from kModemImageAddress up to the end of the highest block.
  const std::vector<unsigned char>& image() const { return image_; }
  // The ranges of the image that no block wrote, as {address, size}.
  std::vector<FlashBlock> gaps() const;

 private:
  std::vector<unsigned> erased_;
  std::vector<FlashBlock> blocks_;
  std::vector<unsigned char> image_;
  std::map<uint32_t, uint32_t> written_;  // start offset -> end offset, merged, disjoint
};

}  // namespace vzsim
