/*
 * Builds request frames around a body already in place and decodes the header that requests and
 * replies share.
 */
#include "protocol/frame.h"

#include <cstring>

#include "byte_order.h"
#include "platform/format.h"
#include "platform/utf8.h"
#include "protocol/crc_date.h"

namespace protocol {

std::size_t FinishRequest(std::uint8_t* frame, std::uint8_t cmd, std::uint16_t seg, std::uint32_t body,
                          std::uint32_t rawBody) {
  // The request layout is two SYN bytes, STX, the command, the request code, a 16-bit segment,
  // 32-bit body and raw body lengths, then a CRC-32 over the 13 bytes from STX to the raw length,
  // all little-endian; ETX follows the body.
  frame[0] = SYN;
  frame[1] = SYN;
  frame[2] = STX;
  frame[3] = cmd;
  frame[4] = static_cast<std::uint8_t>(PACKET_CMD_REQ);
  le::Put16(frame + 5, seg);
  le::Put32(frame + 7, body);
  le::Put32(frame + 11, rawBody);
  le::Put32(frame + 15, Crc32(frame + 2, 13));
  // The body is not touched here: callers write it at kBodyOffset first, either by BuildRequest's
  // copy or by compressing into the frame.
  frame[kBodyOffset + body] = ETX;
  return body + kFrameOverhead;
}

std::size_t BuildRequest(std::uint8_t* frame, std::uint8_t cmd, std::uint16_t seg, const std::uint8_t* body,
                         std::uint32_t bodyLength, std::uint32_t rawBody) {
  if (bodyLength > 0) std::memcpy(frame + kBodyOffset, body, bodyLength);
  return FinishRequest(frame, cmd, seg, bodyLength, rawBody);
}

// h points at the SYN, STX with which a reply starts; a request has one more SYN in front, so its
// callers pass frame + 1.
FrameHeader DecodeHeader(const std::uint8_t* h) {
  FrameHeader header;
  header.cmd = h[2];
  header.code = h[3];
  header.seg = le::Get16(h + 4);
  header.body = le::Get32(h + 6);
  header.rawBody = le::Get32(h + 10);
  header.crc = le::Get32(h + 14);
  return header;
}

std::string HeaderLogText(const FrameHeader& header) {
  // The command byte is shown as one character, as every 8-bit text of the handset.
  const std::string letter = platform::Latin1ToUtf8(std::string(1, static_cast<char>(header.cmd)));
  return "cmd['" + letter +
         platform::StrFormat("'/'%x],Seg=%d,Body=%d,R_Body=%d,crc[0x%X]\n", header.code, header.seg,
                             static_cast<int>(header.body), static_cast<int>(header.rawBody), header.crc);
}

}  // namespace protocol
