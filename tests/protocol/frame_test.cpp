// Byte layout of requests, bodies and dates, checked against hand-written bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/bodies.h"
#include "protocol/crc_date.h"
#include "protocol/frame.h"

namespace protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 0xCBF43926 is the well-known CRC-32 check value for "123456789"; an empty input must give 0, so
// the register starts from zero, as zlib's crc32 does when seeded with 0.
TEST(Crc32, IsZlibCrcFromZero) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// The frame totals 37 bytes: 7 of lead-in, command, code and segment, two 4-byte lengths, the
// 4-byte header CRC, the 17-byte body, and ETX.
TEST(SetupRequest, FiveMegabytesInModeZeroIsByteExact) {
  const auto body = BuildSetupBody(kModeWithoutBootloader, 5242880);
  Bytes frame(kMaxFrameSize);
  // The buffer is sized for the largest frame; the length returned is then used to cut it down
  // before comparing.
  const std::size_t length = BuildRequest(frame.data(), CMD_SETUP, 0, body.data(), kSetupBodySize, kSetupBodySize);
  frame.resize(length);

  // 65536 is 0x00010000 and 5,242,880 is 0x00500000, both little-endian; the body's own CRC covers
  // its first 13 bytes, the ones before it.
  const Bytes expected = {
      0x96, 0x96, 0x82, 'S', 0xB0, 0x00, 0x00,       // SYN SYN STX cmd code seg
      0x11, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00,  // Body 17, R_Body 17
      0xEE, 0x21, 0x98, 0x83,                          // CRC-32 of offsets 2..14
      0x00,                                            // mode 0
      0x00, 0x00, 0x01, 0x00,                          // segment size 65536
      0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00,  // 5,242,880 bytes
      0x4B, 0x25, 0x38, 0xEC,                          // CRC-32 of body bytes 0..12
      0x83};                                           // ETX
  EXPECT_EQ(frame, expected);
}

// A 3-byte body gives 19 header bytes plus 3 plus ETX, 23 in all; the raw length field holds
// 0x12345 even though the body is 3 bytes, so it is stored as passed rather than worked out from
// the body.
TEST(Request, LargeNumbersAreLittleEndianAndCrcCoversStxToRawBody) {
  Bytes frame(kMaxFrameSize);
  const Bytes body = {1, 2, 3};
  ASSERT_EQ(BuildRequest(frame.data(), CMD_WRITE, 0xBEEF, body.data(), 3, 0x00012345), 23u);
  EXPECT_EQ(frame[5], 0xEF);
  EXPECT_EQ(frame[6], 0xBE);
  EXPECT_EQ((Bytes{frame.begin() + 11, frame.begin() + 15}), (Bytes{0x45, 0x23, 0x01, 0x00}));
  // The header CRC covers 13 bytes starting at offset 2: STX, command, code, segment and both
  // lengths, but neither SYN.
  const std::uint32_t crc = Crc32(frame.data() + 2, 13);
  EXPECT_EQ((Bytes{frame.begin() + 15, frame.begin() + 19}),
            (Bytes{std::uint8_t(crc), std::uint8_t(crc >> 8), std::uint8_t(crc >> 16), std::uint8_t(crc >> 24)}));
  EXPECT_EQ((Bytes{frame.begin() + 19, frame.begin() + 22}), body);
  EXPECT_EQ(frame[22], ETX);
}

// The code is shown as lowercase hex after a quote, the segment and lengths in decimal, and the
// CRC in uppercase hex without leading zeros (0xA); 0x839821EE is the setup frame's header CRC, EE
// 21 98 83, read little-endian.
TEST(HeaderLog, HasTheFixedFormat) {
  FrameHeader header;
  header.cmd = 'S';
  header.code = 0xB0;
  header.body = 17;
  header.rawBody = 17;
  header.crc = 0x839821EE;
  EXPECT_EQ(HeaderLogText(header), "cmd['S'/'b0],Seg=0,Body=17,R_Body=17,crc[0x839821EE]\n");
  header.cmd = 'w';
  header.code = 0xCB;
  header.seg = 3;
  header.body = 0;
  header.rawBody = 0;
  header.crc = 0xA;
  EXPECT_EQ(HeaderLogText(header), "cmd['w'/'cb],Seg=3,Body=0,R_Body=0,crc[0xA]\n");
  header.cmd = 0xE9;  // an 8-bit letter is shown as that character, in UTF-8
  EXPECT_EQ(HeaderLogText(header).substr(0, 7), "cmd['\xC3\xA9");
}

// Read little-endian, the bytes make 0x00110C47DE; its low 14 bits are 0x07DE = 2014, bits 14 to
// 17 give month 1, bits 18 to 22 give day 3, bits 23 to 27 give hour 2, bits 28 to 33 give minute
// 1, and seconds are 0.
TEST(Dates, PackedDateWorkedExample) {
  const std::uint8_t packed[5] = {0xDE, 0x47, 0x0C, 0x11, 0x00};
  const DateRecord date = UnpackPackedDate(packed);
  EXPECT_EQ(date, (DateRecord{2014, 1, 3, 2, 1, 0}));
}

TEST(Dates, PackedDateFieldsAtTheirBits) {
  // 2099-12-31 23:59:58 packed by hand: year | month<<14 | day<<18 | hour<<23 | minute<<28 | second<<34
  const std::uint64_t v = 2099ull | (12ull << 14) | (31ull << 18) | (23ull << 23) | (59ull << 28) | (58ull << 34);
  std::uint8_t packed[5];
  for (int i = 0; i < 5; ++i) packed[i] = static_cast<std::uint8_t>(v >> (8 * i));
  EXPECT_EQ(UnpackPackedDate(packed), (DateRecord{2099, 12, 31, 23, 59, 58}));
}

TEST(Dates, RecordLayoutMasksEachField) {
  std::array<std::uint8_t, 7> out{};
  PutDateRecord(DateRecord{2014, 3, 12, 10, 15, 30}, out.data());
  // The year is written as two little-endian bytes (2014 = 0x07DE gives DE 07), then one byte for
  // each of the other fields.
  EXPECT_EQ(out, (std::array<std::uint8_t, 7>{0xDE, 0x07, 3, 12, 10, 15, 30}));
  // All-ones input shows the masks: year to 14 bits (0x3FFF), month to 4, day and hour to 5,
  // minute and second to 6.
  PutDateRecord(DateRecord{0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, out.data());
  EXPECT_EQ(out, (std::array<std::uint8_t, 7>{0xFF, 0x3F, 0x0F, 0x1F, 0x1F, 0x3F, 0x3F}));
}

// Each slot is a 16-byte version followed by a 7-byte date record, 23 bytes in all, so the second
// slot starts at 23 and the CRC over the first 46 bytes follows at 46.
TEST(FinishBody, SlotsAtTheirOffsetsAndChecksum) {
  FinishSlot a;
  FinishSlot b;
  for (std::size_t i = 0; i < 16; ++i) {
    a.version[i] = static_cast<std::uint8_t>('A' + i);
    b.version[i] = static_cast<std::uint8_t>('a' + i);
  }
  a.date = DateRecord{2014, 1, 3, 2, 1, 0};
  b.date = DateRecord{2016, 3, 21, 14, 5, 9};
  const auto body = BuildFinishBody(a, b);
  EXPECT_EQ(body[0], 'A');
  EXPECT_EQ(body[15], 'P');
  EXPECT_EQ((Bytes{body.begin() + 16, body.begin() + 23}), (Bytes{0xDE, 0x07, 1, 3, 2, 1, 0}));
  EXPECT_EQ(body[23], 'a');
  EXPECT_EQ(body[38], 'p');
  // 2016 is 0x07E0, written as E0 07.
  EXPECT_EQ((Bytes{body.begin() + 39, body.begin() + 46}), (Bytes{0xE0, 0x07, 3, 21, 14, 5, 9}));
  const std::uint32_t crc = Crc32(body.data(), 46);
  // The top byte is widened to 32 bits before the shift by 24, because a byte above 0x7F shifted
  // as a promoted int would overflow.
  EXPECT_EQ(body[46] | (body[47] << 8) | (body[48] << 16) | (std::uint32_t(body[49]) << 24), crc);
}

}  // namespace
}  // namespace protocol
