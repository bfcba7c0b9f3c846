/*
 * Checks a reply frame from the handset and maps its result codes to log texts.
 */
#include "protocol/reply.h"

#include "protocol/crc_date.h"
#include "protocol/frame.h"

namespace protocol {

int CheckReplyCommand(std::uint8_t cmd, std::uint8_t code) {
  // The result depends on the reply letter: 'D' is valid only when it carries PACKET_CMD_REQ, 'd'
  // and 'f' only when they carry RC_OK, and the request letters 'S' and 'W' never.
  switch (cmd) {
    case 'D':
      return code == PACKET_CMD_REQ ? RC_OK : RC_COMMAND_ERROR;
    case 'd':
    case 'f':
      return code == RC_OK ? RC_OK : RC_COMMAND_ERROR;
    case 'S':
    case 'W':
      return RC_COMMAND_ERROR;
    case 's':
    case 'w':
      // For setup and write replies the handset's own code is the result, so an error such as
      // RC_SEG_ERROR passes up unchanged; a zero code counts as undefined.
      return code == 0 ? RC_UNDEFINED_ERROR : code;
    default:
      return RC_UNDEFINED_ERROR;
  }
}

const char* ReasonText(std::uint8_t code) {
  switch (code) {
    // nullptr tells ParseReply to log no reason.
    case RC_OK: return nullptr;
    case PACKET_CMD_REQ: return "PACKET_CMD_REQ received !!!";
    case RC_PARSING_ERROR: return "received data parsing error !!!";
    case RC_HEADER_CRC_ERROR: return "received header crc error !!!";
    case RC_UNCOMPRESS_ERROR: return "scp_uncompress error !!!";
    case RC_SYN_STX_ERROR: return "SYN/STX header error !!!";
    case RC_ETX_ERROR: return "ETX header error !!!";
    case RC_COMMAND_ERROR: return "command header error !!!";
    case RC_UNDEFINED_ERROR: return "undefined error !!!";
    case RC_SIZE_ERROR: return "RC_SIZE_ERROR received !!!";
    case RC_FLASH_ERASE_ERROR: return "RC_FLASH_ERASE_ERROR received !!!";
    case RC_FLASH_WRITE_ERROR: return "RC_FLASH_WRITE_ERROR received !!!";
    case RC_SEG_ERROR: return "RC_SEG_ERROR received !!!";
    case RC_TOTAL_SIZE_ERROR: return "RC_TOTAL_SIZE_ERROR received !!!";
    case RC_BLOCK_SIZE_ERROR: return "RC_BLOCK_SIZE_ERROR received !!!";
    case RC_SETUP_MODE_ERROR: return "RC_SETUP_MODE_ERROR received !!!";
    default: return "이상한 에러, 확인요망 !!!";
  }
}

int ValidateReply(const std::uint8_t* frame, std::size_t length) {
  // The checks run in order and the first failure is returned, so a reply with a bad command is
  // reported without its CRC being checked.
  if (length < kRxHeaderSize || frame[0] != SYN || frame[1] != STX) return RC_SYN_STX_ERROR;
  const FrameHeader header = DecodeHeader(frame);
  const int command = CheckReplyCommand(header.cmd, header.code);
  if (command != RC_OK) return command;
  if (Crc32(frame + 1, 13) != header.crc) return RC_HEADER_CRC_ERROR;
  const std::size_t etx = kRxHeaderSize + static_cast<std::size_t>(header.body);
  // The ETX must lie inside the received bytes right after the body; a body length that reaches
  // past the end gives RC_ETX_ERROR.
  if (etx >= length || frame[etx] != ETX) return RC_ETX_ERROR;
  return RC_OK;
}

}  // namespace protocol
