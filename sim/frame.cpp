/*
 * Wire format of download frames: little-endian field helpers, zlib's CRC-32, reply building and
 * cutting request frames out of received bytes. A frame is SYN SYN STX, letter, code, 16-bit
 * segment, 32-bit body length, 32-bit raw length and a CRC-32 over STX through raw length,
 * followed by the body and ETX. build_frame writes this layout and scan_request reads it, so their
 * offsets must stay in step. Two date layouts, one for the setup response and one for the finish
 * body, are packed and read here too.
 */
#include "frame.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace vzsim {

uint32_t crc32_of(const unsigned char* data, size_t size) {
  return static_cast<uint32_t>(crc32(0L, data, static_cast<uInt>(size)));
}

void put_le16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put_le32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint16_t get_le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t get_le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t get_le64(const unsigned char* p) {
  return uint64_t(get_le32(p)) | (uint64_t(get_le32(p + 4)) << 32);
}

Bytes build_frame(unsigned char cmd, unsigned char code, uint16_t seg, const Bytes& body,
                  uint32_t raw_length) {
  // Header of 19 bytes: 2 SYN, STX, letter, code, 2-byte segment, three 4-byte fields (body
  // length, raw length, CRC); plus one byte for ETX.
  Bytes f(kHeaderSize + body.size() + 1);
  f[0] = kSyn;
  f[1] = kSyn;
  f[2] = kStx;
  f[3] = cmd;
  f[4] = code;
  put_le16(&f[5], seg);
  put_le32(&f[7], static_cast<uint32_t>(body.size()));
  put_le32(&f[11], raw_length);
  // The CRC covers the 13 bytes from STX through raw length, not the two SYNs.
  put_le32(&f[15], crc32_of(&f[2], 13));
  std::copy(body.begin(), body.end(), f.begin() + kHeaderSize);
  f.back() = kEtx;
  return f;
}

namespace {

// Clamps to the buffer size, so consuming more than is there empties the buffer.
void consume(Bytes& buffer, size_t n) {
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(n, buffer.size())));
}

ScanResult bad(Frame frame, unsigned char code, std::string reason) {
  ScanResult r;
  r.kind = ScanResult::Bad;
  r.frame = std::move(frame);
  r.code = code;
  r.reason = std::move(reason);
  return r;
}

}  // namespace

ScanResult scan_request(Bytes& buffer) {
  // Drop noise in front of the first SYN SYN pair; keep a lone trailing SYN.
  size_t start = 0;
  while (start + 1 < buffer.size() && !(buffer[start] == kSyn && buffer[start + 1] == kSyn)) ++start;
  if (start + 1 >= buffer.size() && !buffer.empty() && buffer.back() != kSyn) start = buffer.size();
  consume(buffer, start);
  // Runs of SYN: the frame starts at the last two before the STX.
  while (buffer.size() >= 3 && buffer[2] == kSyn) consume(buffer, 1);
  if (buffer.size() < 3) return {};
  if (buffer[2] != kStx) {
    // Only the SYN pair is dropped, so the third byte is scanned again as a possible start.
    consume(buffer, 2);
    return bad({}, RC_SYN_STX_ERROR, "no STX after SYN SYN");
  }
  if (buffer.size() < kHeaderSize) return {};

  Frame f;
  f.cmd = buffer[3];
  f.code = buffer[4];
  f.seg = get_le16(&buffer[5]);
  const uint32_t body_length = get_le32(&buffer[7]);
  f.raw_length = get_le32(&buffer[11]);
  const bool crc_ok = crc32_of(&buffer[2], 13) == get_le32(&buffer[15]);

  if (!crc_ok) {
    // Skip the whole frame when its length still leads to an ETX, else only its start.
    size_t total = kHeaderSize + size_t(body_length) + 1;
    // With a bad CRC the length cannot be trusted. If it is within kMaxBody, the scan waits for
    // that many bytes and drops the whole frame when an ETX ends it. Otherwise it drops only SYN
    // SYN STX and rescans from there.
    if (body_length <= kMaxBody && buffer.size() < total) return {};
    consume(buffer, (body_length <= kMaxBody && buffer[total - 1] == kEtx) ? total : 3);
    return bad(f, RC_HEADER_CRC_ERROR, "header CRC wrong");
  }
  if (body_length > kMaxBody) {
    // Drops only the header; the body bytes that follow are skipped as noise on the next scan.
    consume(buffer, kHeaderSize);
    return bad(f, RC_SIZE_ERROR, "body longer than 131072 bytes");
  }
  const size_t total = kHeaderSize + body_length + 1;
  if (buffer.size() < total) return {};
  if (buffer[total - 1] != kEtx) {
    consume(buffer, total);
    return bad(f, RC_ETX_ERROR, "no ETX after the body");
  }
  f.body.assign(buffer.begin() + kHeaderSize, buffer.begin() + static_cast<std::ptrdiff_t>(total - 1));
  consume(buffer, total);

  // The letter and code are checked after the frame is consumed, so such a bad frame is removed
  // whole and its fields are still reported.
  const bool known = f.cmd == 'S' || f.cmd == 'W' || f.cmd == 'F';
  if (!known) return bad(f, RC_UNDEFINED_ERROR, "unknown command letter");
  if (f.code != PACKET_CMD_REQ) return bad(f, RC_COMMAND_ERROR, "request code is not PACKET_CMD_REQ");
  ScanResult r;
  r.kind = ScanResult::Request;
  r.frame = std::move(f);
  return r;
}

void pack_date(const SimDate& d, unsigned char* out) {
  // Fields of 14, 4, 5, 5, 6 and 6 bits make 40 bits, stored as 5 little-endian bytes; values
  // wider than their field are masked.
  uint64_t v = uint64_t(d.year & 0x3FFF) | (uint64_t(d.month & 0xF) << 14) |
               (uint64_t(d.day & 0x1F) << 18) | (uint64_t(d.hour & 0x1F) << 23) |
               (uint64_t(d.minute & 0x3F) << 28) | (uint64_t(d.second & 0x3F) << 34);
  for (int i = 0; i < 5; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::string date_record_text(const unsigned char* r) {
  // Layout: 16-bit little-endian year (low 14 bits used), then one byte each for month through
  // second, each masked to its field width.
  if (std::all_of(r, r + 7, [](unsigned char b) { return b == 0; })) return {};
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", get_le16(r) & 0x3FFFu, r[2] & 0xFu,
                r[3] & 0x1Fu, r[4] & 0x1Fu, r[5] & 0x3Fu, r[6] & 0x3Fu);
  return text;
}

}  // namespace vzsim
