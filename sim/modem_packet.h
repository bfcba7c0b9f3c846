// The command packets of the modem handset's flash loader: 16 bytes, the tag "defghipq", a
// zero byte, the command, a 16-bit argument and a 32-bit flash address (little-endian).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vzsim {

constexpr size_t kModemPacketSize = 16;
constexpr char kModemPacketTag[] = "defghipq";  // the first 8 bytes
constexpr size_t kModemPacketTagSize = 8;

enum ModemCommand : uint8_t {
  kModemWriteBlock = 0xD1,   // argument: length; the data follow the packet
  kModemReadBlock = 0xD2,    // argument: length; answered with that many bytes
  kModemEraseSector = 0xE1,  // argument: sector index; address 0
};

// Where the image goes in flash, how long a write block may be, and how far the flash goes
// (32 MiB from the image's start).
constexpr uint32_t kModemImageAddress = 0x00800000;
constexpr uint32_t kModemMaxBlock = 2048;
constexpr uint32_t kModemFlashSize = 32u << 20;
// The loader's sector table has 259 sectors (0..258).
constexpr unsigned kModemSectors = 259;
// The block the product reads for the handset's boot text.
constexpr uint32_t kModemBootTextAddress = 0x00200040;

struct ModemPacket {
  uint8_t zero = 0;  // byte 8, always 0
  uint8_t command = 0;
  uint16_t argument = 0;
  uint32_t address = 0;
};

// Reads the packet from its 16 bytes (the tag is not checked here).
ModemPacket parse_modem_packet(const unsigned char* bytes);

// Why the loader refuses the packet, or "" when it takes it.
std::string modem_packet_fault(const ModemPacket& packet);

}  // namespace vzsim
