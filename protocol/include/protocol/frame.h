#pragma once
// Frames of the download protocol, the same in both directions:
//
//   offset  0 SYN 0x96 | 1 SYN 0x96 | 2 STX 0x82 | 3 cmd | 4 code | 5 seg (16) | 7 Body (32)
//          11 R_Body (32) | 15 crc (32, CRC-32 of offsets 2..14) | 19 body | 19 + Body ETX 0x83
//
// All numbers little-endian. A request carries code PACKET_CMD_REQ; a reply carries its
// result code. The header of a received frame is kept without its first SYN (18 bytes),
// which is how ReadFrame hands a frame over.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace protocol {

inline constexpr std::uint8_t SYN = 0x96;
inline constexpr std::uint8_t STX = 0x82;
inline constexpr std::uint8_t ETX = 0x83;

// Command letters: requests upper case, their replies lower case, plus 'D'/'d' from the handset.
inline constexpr std::uint8_t CMD_SETUP = 'S';
inline constexpr std::uint8_t CMD_WRITE = 'W';
inline constexpr std::uint8_t CMD_FINISH = 'F';

// Code byte of a request, and the result codes of a reply.
inline constexpr int PACKET_CMD_REQ = 0xB0;
inline constexpr int RC_OK = 0xC0;
inline constexpr int RC_PARSING_ERROR = 0xC1;
inline constexpr int RC_HEADER_CRC_ERROR = 0xC2;
inline constexpr int RC_UNCOMPRESS_ERROR = 0xC3;
inline constexpr int RC_SYN_STX_ERROR = 0xC4;
inline constexpr int RC_ETX_ERROR = 0xC5;
inline constexpr int RC_COMMAND_ERROR = 0xC6;
inline constexpr int RC_UNDEFINED_ERROR = 0xC7;
inline constexpr int RC_SIZE_ERROR = 0xC8;
inline constexpr int RC_FLASH_ERASE_ERROR = 0xC9;
inline constexpr int RC_FLASH_WRITE_ERROR = 0xCA;
inline constexpr int RC_SEG_ERROR = 0xCB;
inline constexpr int RC_TOTAL_SIZE_ERROR = 0xCD;
inline constexpr int RC_BLOCK_SIZE_ERROR = 0xCE;
inline constexpr int RC_SETUP_MODE_ERROR = 0xCF;

inline constexpr std::size_t kTxHeaderSize = 19;     // SYN SYN STX cmd code seg Body R_Body crc
inline constexpr std::size_t kRxHeaderSize = 18;     // the same without the first SYN
inline constexpr std::size_t kFrameOverhead = 20;    // header and ETX around the body
inline constexpr std::size_t kBodyOffset = kTxHeaderSize;
inline constexpr std::uint32_t kSegmentSize = 65536;
inline constexpr std::uint32_t kMaxCompressedSize = 131072;  // a compressed segment must fit here
inline constexpr std::size_t kMaxFrameSize = kMaxCompressedSize + kFrameOverhead;  // 131,092

using TxHeader = std::array<std::uint8_t, kTxHeaderSize>;
using RxHeader = std::array<std::uint8_t, kRxHeaderSize>;

// The fields of a header, decoded.
struct FrameHeader {
  std::uint8_t cmd = 0;
  std::uint8_t code = 0;
  std::uint16_t seg = 0;
  std::uint32_t body = 0;
  std::uint32_t rawBody = 0;
  std::uint32_t crc = 0;
};

// Completes a request whose body already stands at frame + kBodyOffset: writes the header
// (code PACKET_CMD_REQ, the crc computed last) and the ETX after the body. Returns the frame
// length, body + kFrameOverhead. `frame` must hold that many bytes.
std::size_t FinishRequest(std::uint8_t* frame, std::uint8_t cmd, std::uint16_t seg, std::uint32_t body,
                          std::uint32_t rawBody);

// Builds a whole request (header, a copy of the body, ETX) into `frame`; returns its length.
std::size_t BuildRequest(std::uint8_t* frame, std::uint8_t cmd, std::uint16_t seg, const std::uint8_t* body,
                         std::uint32_t bodyLength, std::uint32_t rawBody);

// Decodes a header that starts at the second SYN (an Rx_header, or a Tx_header + 1).
FrameHeader DecodeHeader(const std::uint8_t* fromSecondSyn);

// The log text of a header sent or received:
// "cmd['%c'/'%x],Seg=%d,Body=%d,R_Body=%d,crc[0x%X]\n".
std::string HeaderLogText(const FrameHeader& header);

}  // namespace protocol
