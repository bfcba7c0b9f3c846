// Validation of reply frames, the command table, reason texts and the setup response body.
#include <gtest/gtest.h>

#include <string>

#include "peer_frames.h"
#include "protocol/bodies.h"
#include "protocol/frame.h"
#include "protocol/reply.h"

namespace protocol {
namespace {

using peer::Bytes;

// One row of the command table: a reply letter, the code byte that follows it and the result
// CheckReplyCommand must give for that pair.
struct CommandCase {
  char cmd;
  std::uint8_t code;
  int result;
};

// In these rows 'D' passes only with 0xB0, while 'd', 'f', 's' and 'w' pass with 0xC0. Request
// letters such as 'S', 'W' and 'F', and unknown letters, are refused. Code 0x00 gives
// RC_UNDEFINED_ERROR, 0xCB and 0xCF map to their named results, and an unlisted code such as 0x12
// comes back unchanged.
TEST(CheckReplyCommand, Table) {
  const CommandCase cases[] = {
      {'D', 0xB0, RC_OK},
      {'D', 0xC0, RC_COMMAND_ERROR},
      {'d', 0xC0, RC_OK},
      {'d', 0xB0, RC_COMMAND_ERROR},
      {'f', 0xC0, RC_OK},
      {'f', 0xC5, RC_COMMAND_ERROR},
      {'S', 0xC0, RC_COMMAND_ERROR},
      {'W', 0xB0, RC_COMMAND_ERROR},
      {'s', 0xC0, RC_OK},
      {'w', 0xC0, RC_OK},
      {'s', 0x00, RC_UNDEFINED_ERROR},
      {'w', 0x00, RC_UNDEFINED_ERROR},
      {'w', 0xCB, RC_SEG_ERROR},
      {'s', 0xCF, RC_SETUP_MODE_ERROR},
      {'w', 0x12, 0x12},  // any other code passes through
      {'F', 0xC0, RC_UNDEFINED_ERROR},
      {'x', 0xC0, RC_UNDEFINED_ERROR},
      {0, 0, RC_UNDEFINED_ERROR},
  };
  for (const auto& c : cases) {
    // The letter is widened to a byte, so the last row's zero letter is checked as a command byte
    // of 0.
    EXPECT_EQ(CheckReplyCommand(static_cast<std::uint8_t>(c.cmd), c.code), c.result)
        << "cmd '" << c.cmd << "' code " << std::hex << int(c.code);
  }
}

// 0xC0 is the one code here with no reason text (null). The loop picks codes just beside each
// known one, and all of them get the same fallback line.
TEST(ReasonText, EveryCodeHasItsLine) {
  EXPECT_EQ(ReasonText(0xC0), nullptr);
  EXPECT_STREQ(ReasonText(0xB0), "PACKET_CMD_REQ received !!!");
  EXPECT_STREQ(ReasonText(0xC3), "scp_uncompress error !!!");
  EXPECT_STREQ(ReasonText(0xCB), "RC_SEG_ERROR received !!!");
  EXPECT_STREQ(ReasonText(0xCF), "RC_SETUP_MODE_ERROR received !!!");
  for (int code : {0x00, 0xAF, 0xB1, 0xBF, 0xCC, 0xD0, 0xFF}) {
    EXPECT_STREQ(ReasonText(static_cast<std::uint8_t>(code)), "이상한 에러, 확인요망 !!!") << code;
  }
}

// A named frame and the result ValidateReply must return for it; the name is printed on failure to
// tell the rows apart.
struct ValidateCase {
  const char* name;
  Bytes frame;
  int result;
};

// Takes the frame by value and overwrites one byte, so each row damages its own copy of the shared
// good frame.
Bytes With(Bytes f, std::size_t at, std::uint8_t value) {
  f[at] = value;
  return f;
}

// Takes the frame by value and resizes it; every use here shortens it.
Bytes Cut(Bytes f, std::size_t length) {
  f.resize(length);
  return f;
}

// ack is a header-only acknowledgement of segment 4 and withBody carries three body bytes. The
// rows show that the command is checked before the header CRC ('Q' with byte 15 zeroed gives
// RC_UNDEFINED_ERROR) and that byte 4 is covered by the header CRC. They also show that a frame
// cut at byte 21 is an ETX error, while one cut to 10 bytes fails at SYN/STX.
TEST(ValidateReply, Table) {
  const Bytes ack = peer::Reply('w', 0xC0, 4);
  const Bytes withBody = peer::Reply('d', 0xC0, 0, Bytes{1, 2, 3});
  const ValidateCase cases[] = {
      {"acknowledgement", ack, RC_OK},
      {"reply with a body", withBody, RC_OK},
      {"wrong SYN", With(ack, 0, 0x95), RC_SYN_STX_ERROR},
      {"wrong STX", With(ack, 1, 0x83), RC_SYN_STX_ERROR},
      {"segment error passes through", peer::Reply('w', 0xCB, 3), RC_SEG_ERROR},
      {"request letter", peer::Reply('W', 0xC0), RC_COMMAND_ERROR},
      {"command checked before crc", With(peer::Reply('Q', 0xC0), 15, 0), RC_UNDEFINED_ERROR},
      {"wrong header crc", With(ack, 14, ack[14] ^ 1), RC_HEADER_CRC_ERROR},
      {"seg changed after crc", With(ack, 4, 5), RC_HEADER_CRC_ERROR},
      {"missing ETX", With(withBody, 21, 0x00), RC_ETX_ERROR},
      {"ETX cut off", Cut(withBody, 21), RC_ETX_ERROR},
      {"header cut short", Cut(ack, 10), RC_SYN_STX_ERROR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateReply(c.frame.data(), c.frame.size()), c.result) << c.name;
  }
}

// A mode-1 body must yield its mode, both texts with their seven-field dates, and the checksum,
// which is the 32-bit value at offset 107 of the body.
TEST(SetupResponse, ParsedWithDatesAndTexts) {
  const Bytes body = peer::SetupResponseBody(1);
  SetupResponse r;
  ASSERT_TRUE(ParseSetupResponse(body.data(), body.size(), true, r));
  EXPECT_EQ(r.mode, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bspText.data()), 6), "VZ_BSP");
  EXPECT_EQ(r.bspDate, (DateRecord{2014, 1, 3, 2, 1, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.tetText.data()), 3), "QVT");
  EXPECT_EQ(r.tetDate, (DateRecord{2015, 6, 7, 8, 9, 10}));
  EXPECT_EQ(r.thirdText[0], 'T');
  EXPECT_EQ(r.crc, peer::Get32(body, 107));
}

// r is reused for both parses. A TET text that does not begin with "QVT" clears the TET date but
// keeps the BSP date. Passing false as the third argument clears the BSP date instead, and the
// second parse fills the TET date again.
TEST(SetupResponse, ClearingRules) {
  SetupResponse r;
  const Bytes notQvt = peer::SetupResponseBody(0, "BSP", "QVX_TET");
  ASSERT_TRUE(ParseSetupResponse(notQvt.data(), notQvt.size(), true, r));
  EXPECT_EQ(r.tetDate, DateRecord{});
  EXPECT_EQ(r.bspDate, (DateRecord{2014, 1, 3, 2, 1, 0}));

  const Bytes good = peer::SetupResponseBody(0);
  ASSERT_TRUE(ParseSetupResponse(good.data(), good.size(), false, r));  // handset's BSP record not valid
  EXPECT_EQ(r.bspDate, DateRecord{});
  EXPECT_EQ(r.tetDate, (DateRecord{2015, 6, 7, 8, 9, 10}));
}

// A flipped bit at offset 40 breaks the body checksum, and a length of 110 stops short of the
// checksum at 107..110. Both parses return false and the earlier mode 7 survives, so a failed
// parse stores nothing in r.
TEST(SetupResponse, WrongChecksumOrShortBodyStoresNothing) {
  SetupResponse r;
  r.mode = 7;
  Bytes body = peer::SetupResponseBody(1);
  body[40] ^= 0x01;
  EXPECT_FALSE(ParseSetupResponse(body.data(), body.size(), true, r));
  const Bytes good = peer::SetupResponseBody(1);
  EXPECT_FALSE(ParseSetupResponse(good.data(), 110, true, r));
  EXPECT_EQ(r.mode, 7);
}

}  // namespace
}  // namespace protocol
