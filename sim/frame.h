// Download frames as the handset's loader sees them: request parsing and reply building.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "options.h"

namespace vzsim {

using Bytes = std::vector<unsigned char>;

inline constexpr unsigned char kSyn = 0x96;
inline constexpr unsigned char kStx = 0x82;
inline constexpr unsigned char kEtx = 0x83;
inline constexpr size_t kHeaderSize = 19;
inline constexpr uint32_t kMaxBody = 131072;  // compressed segment limit
inline constexpr uint32_t kSegmentSize = 65536;

// Result codes of a reply.
enum : unsigned char {
  PACKET_CMD_REQ = 0xB0,
  RC_OK = 0xC0,
  RC_PARSING_ERROR = 0xC1,
  RC_HEADER_CRC_ERROR = 0xC2,
  RC_UNCOMPRESS_ERROR = 0xC3,
  RC_SYN_STX_ERROR = 0xC4,
  RC_ETX_ERROR = 0xC5,
  RC_COMMAND_ERROR = 0xC6,
  RC_UNDEFINED_ERROR = 0xC7,
  RC_SIZE_ERROR = 0xC8,
  RC_SEG_ERROR = 0xCB,
  RC_TOTAL_SIZE_ERROR = 0xCD,
  RC_BLOCK_SIZE_ERROR = 0xCE,
  RC_SETUP_MODE_ERROR = 0xCF,
};

uint32_t crc32_of(const unsigned char* data, size_t size);
void put_le16(unsigned char* p, uint16_t v);
void put_le32(unsigned char* p, uint32_t v);
uint16_t get_le16(const unsigned char* p);
uint32_t get_le32(const unsigned char* p);
uint64_t get_le64(const unsigned char* p);

struct Frame {
  unsigned char cmd = 0;
  unsigned char code = 0;
  uint16_t seg = 0;
  uint32_t raw_length = 0;  // R_Body
  Bytes body;
};

// A whole frame on the line: header with its CRC over STX..R_Body, body, ETX.
Bytes build_frame(unsigned char cmd, unsigned char code, uint16_t seg, const Bytes& body,
                  uint32_t raw_length);

// One step of cutting request frames out of the received bytes.
struct ScanResult {
  enum Kind { NeedMore, Request, Bad } kind = NeedMore;
  Frame frame;              // Request: the frame (its header checked); Bad: what could be read
  unsigned char code = 0;   // Bad: the result code to answer with
  std::string reason;       // Bad: why
};

// Looks for the next frame at the start of `buffer` and consumes what it used (bytes in
// front of a frame start are noise and are dropped).
ScanResult scan_request(Bytes& buffer);

// 5-byte packed date of the setup response.
void pack_date(const SimDate& date, unsigned char* out);
// 7-byte date record of the finish body, as "YYYY-MM-DD hh:mm:ss" (empty when all zero).
std::string date_record_text(const unsigned char* record);

}  // namespace vzsim
