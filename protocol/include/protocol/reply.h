#pragma once
// Validation of a reply frame as ReadFrame hands it over: the frame without its first SYN,
// Body + 19 bytes (SYN, STX, cmd, code, seg, Body, R_Body, crc, body, ETX).
#include <cstddef>
#include <cstdint>

namespace protocol {

// The result that a reply's command letter and code byte allow:
//   'D' with PACKET_CMD_REQ, 'd'/'f' with RC_OK, 's'/'w' with RC_OK -> RC_OK;
//   's'/'w' with code 0 -> RC_UNDEFINED_ERROR; 's'/'w' with another code -> that code;
//   'D'/'d'/'f' with another code, and the request letters 'S'/'W' -> RC_COMMAND_ERROR;
//   any other letter -> RC_UNDEFINED_ERROR.
int CheckReplyCommand(std::uint8_t cmd, std::uint8_t code);

// The log's reason text for a received code; nullptr for RC_OK, which has none.
const char* ReasonText(std::uint8_t code);

// Validates one frame: SYN/STX, the command check, the header CRC, the ETX after the body.
// A frame too short to hold its header, or to hold the ETX that its Body field places, fails
// the same checks (RC_SYN_STX_ERROR, RC_ETX_ERROR) instead of being read beyond its end.
int ValidateReply(const std::uint8_t* frame, std::size_t length);

}  // namespace protocol
