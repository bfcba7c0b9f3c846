#pragma once
// The 16-byte command packets of the handset's flash loader and the flash sector table.
#include <array>
#include <cstdint>

namespace modem {

using CommandPacket = std::array<std::uint8_t, 16>;

enum class FlashCommand : std::uint8_t {
  ReadBlock = 0xD2,
  EraseSector = 0xE1,
  WriteBlock = 0xD1,
};

inline constexpr std::uint32_t kReadProbeAddress = 0x00200000;
inline constexpr std::uint32_t kBootTextAddress = 0x00200040;
inline constexpr std::uint16_t kReadLength = 64;
inline constexpr std::uint32_t kImageBaseAddress = 0x00800000;
inline constexpr std::uint32_t kWriteBlockSize = 2048;
inline constexpr std::uint32_t kImageHeadSize = 64;  // sent as it is before the first block

// "defghipq", 0x00, the command, the argument and the address, both little-endian.
CommandPacket BuildCommandPacket(FlashCommand command, std::uint16_t argument, std::uint32_t address);

inline CommandPacket ReadPacket(std::uint32_t address) {
  return BuildCommandPacket(FlashCommand::ReadBlock, kReadLength, address);
}
inline CommandPacket ErasePacket(std::uint16_t sector) {
  return BuildCommandPacket(FlashCommand::EraseSector, sector, 0);
}
inline CommandPacket WriteHeader(std::uint16_t length, std::uint32_t address) {
  return BuildCommandPacket(FlashCommand::WriteBlock, length, address);
}

// 259 sectors covering 32 MiB: four of 32 KiB, then 128 KiB ones.
inline constexpr std::uint16_t kSectorCount = 259;
std::uint32_t SectorStart(std::uint16_t sector);
// The sector holding `offset`; offsets past the table give the last sector.
std::uint16_t SectorOfOffset(std::uint32_t offset);

}  // namespace modem
