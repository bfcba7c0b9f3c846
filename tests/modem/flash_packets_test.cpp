/*
 * Checks the byte layout of the 16-byte flash command packets, and the mapping from flash offsets
 * to sector numbers and back.
 */
#include <gtest/gtest.h>

#include "modem/flash_packets.h"

namespace {

using modem::CommandPacket;

TEST(FlashPackets, AreTheTagTheCommandAndLittleEndianNumbers) {
  const CommandPacket read = modem::ReadPacket(modem::kBootTextAddress);
  // The packet is eight tag bytes, a zero, the command byte at 9, a two-byte little-endian count
  // (here 64) and a four-byte little-endian address.
  const CommandPacket expected{'d', 'e', 'f', 'g', 'h', 'i', 'p', 'q', 0x00, 0xD2, 64, 0, 0x40, 0x00, 0x20, 0x00};
  EXPECT_EQ(read, expected);

  const CommandPacket erase = modem::ErasePacket(258);
  EXPECT_EQ(erase[9], 0xE1);
  EXPECT_EQ(erase[10], 0x02);
  // 258 is 0x0102, so it is stored low byte first, 0x02 then 0x01.
  EXPECT_EQ(erase[11], 0x01);
  EXPECT_EQ(erase[12] | erase[13] | erase[14] | erase[15], 0);

  const CommandPacket header = modem::WriteHeader(1, 0x00801000);
  const CommandPacket expectedHeader{'d', 'e', 'f', 'g', 'h', 'i', 'p', 'q', 0x00, 0xD1, 1, 0, 0x00, 0x10, 0x80, 0x00};
  EXPECT_EQ(header, expectedHeader);
}

TEST(FlashSectors, OffsetsFallInTheirSector) {
  struct Case {
    std::uint32_t offset;
    std::uint16_t sector;
  };
  // Sectors 0 to 3 are 0x8000 bytes each up to 0x20000, and later sectors are 0x20000 bytes each.
  // For example, 0x1FE0000 gives 4 + 0x1FC0000 / 0x20000 = 258, and every later offset stays at
  // 258.
  const Case cases[] = {
      {0, 0},          {0x7FFF, 0},       {0x8000, 1},        {0x18000, 3},
      {100000, 3},     {0x1FFFF, 3},      {0x20000, 4},       {200000, 4},
      {0x40000, 5},    {0x1FE0000, 258},  {0x1FFFFFF, 258},   {0x2000000, 258},
      {0xFFFFFFFF, 258},
  };
  for (const Case& c : cases) EXPECT_EQ(modem::SectorOfOffset(c.offset), c.sector) << c.offset;
  EXPECT_EQ(modem::SectorStart(3), 0x18000u);
  EXPECT_EQ(modem::SectorStart(4), 0x20000u);
  EXPECT_EQ(modem::SectorStart(258), 0x1FE0000u);
}

}  // namespace
