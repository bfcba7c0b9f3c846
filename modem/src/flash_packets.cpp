/*
 * Builds the flash loader's fixed-layout command packets and converts between sector numbers and
 * byte offsets: sectors 0 to 3 start 0x8000 apart, and from sector 4 on they start 0x20000 apart.
 */
#include "modem/flash_packets.h"

#include <cstring>

namespace modem {

CommandPacket BuildCommandPacket(FlashCommand command, std::uint16_t argument, std::uint32_t address) {
  CommandPacket packet{};
  std::memcpy(packet.data(), "defghipq", 8);
  packet[8] = 0x00;
  packet[9] = static_cast<std::uint8_t>(command);
  packet[10] = static_cast<std::uint8_t>(argument);
  packet[11] = static_cast<std::uint8_t>(argument >> 8);
  // The argument and the address go in low byte first: an argument of 0x1234 gives 0x34 in byte 10
  // and 0x12 in byte 11.
  for (int i = 0; i < 4; ++i) packet[12 + i] = static_cast<std::uint8_t>(address >> (8 * i));
  return packet;
}

std::uint32_t SectorStart(std::uint16_t sector) {
  if (sector < 4) return sector * 0x8000u;
  return (static_cast<std::uint32_t>(sector) - 3u) * 0x20000u;
}

std::uint16_t SectorOfOffset(std::uint32_t offset) {
  if (offset < 0x20000) return static_cast<std::uint16_t>(offset / 0x8000);
  // For example, 0x40000 gives 2 + 3 = sector 5, which is where SectorStart(5) begins; offsets
  // past the last sector clamp to kSectorCount - 1.
  const std::uint32_t sector = offset / 0x20000 + 3;
  return static_cast<std::uint16_t>(sector < kSectorCount ? sector : kSectorCount - 1);
}

}  // namespace modem
