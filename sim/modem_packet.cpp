/*
 * Reads a packet's fields from fixed byte offsets, little-endian, and checks them per command. The
 * checks keep a write block wholly inside the flash above kModemImageAddress.
 */
#include "modem_packet.h"

namespace vzsim {

ModemPacket parse_modem_packet(const unsigned char* b) {
  ModemPacket p;
  p.zero = b[8];
  p.command = b[9];
  p.argument = static_cast<uint16_t>(b[10] | (b[11] << 8));
  p.address = uint32_t(b[12]) | (uint32_t(b[13]) << 8) | (uint32_t(b[14]) << 16) | (uint32_t(b[15]) << 24);
  return p;
}

std::string modem_packet_fault(const ModemPacket& p) {
  if (p.zero != 0) return "byte 8 is not 0";
  switch (p.command) {
    case kModemReadBlock:
      if (p.argument == 0) return "read of 0 bytes";
      return {};
    case kModemEraseSector:
      if (p.address != 0) return "erase with an address";
      if (p.argument >= kModemSectors) return "no such sector";
      return {};
    case kModemWriteBlock:
      if (p.argument == 0 || p.argument > kModemMaxBlock) return "block length not 1..2048";
      if (p.address < kModemImageAddress) return "block below the image address";
      // The sum is taken in 64 bits so it cannot wrap. Address 0x027FF800 with 2048 bytes ends
      // exactly at 0x02800000 and is accepted.
      if (uint64_t(p.address) + p.argument > uint64_t(kModemImageAddress) + kModemFlashSize)
        return "block beyond the flash";
      return {};
    default:
      return "unknown command";
  }
}

}  // namespace vzsim
