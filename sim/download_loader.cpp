/*
 * Plays the handset side of a download. Received bytes are buffered and cut into frames by
 * scan_request, and each frame goes by its letter to the setup, write or finish handler. Each
 * handler's reply is framed, prefixed with stray noise and returned, while a FrameRecord keeps
 * what the report needs. A setup fixes the image size and segment count and drops what earlier
 * writes had assembled. Each write decompresses one segment into the image at seg times
 * kSegmentSize, and a finish is accepted only once every segment has arrived. Most fault options
 * name one segment and fire once, remembered by the *_used_ flags.
 */
#include "download_loader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace vzsim {
namespace {

constexpr uint64_t kMaxImageSize = 0x1D00000;
// Setup body: mode byte, 4-byte block size and 8-byte image size (13 bytes), then a 4-byte CRC
// over those 13, as handle_setup reads it.
constexpr size_t kSetupBodySize = 17;
// Finish body: two 23-byte slots (16-byte text and 7-byte date record), then a CRC over those 46
// bytes.
constexpr size_t kFinishBodySize = 50;
// Setup response: mode, 64-byte text, 5-byte date, 16-byte text, 5-byte date, 16-byte text and a
// 4-byte CRC over the first 107 bytes.
constexpr size_t kSetupResponseSize = 111;

// Zero-fills the field, then copies at most `width` bytes; a text of `width` or more bytes is cut
// and has no terminating zero.
void put_text(unsigned char* out, size_t width, const std::string& text) {
  std::memset(out, 0, width);
  std::memcpy(out, text.data(), std::min(width, text.size()));
}

// Stops at the first zero byte or at `width`, so a field with no zero gives all `width`
// characters.
std::string text_of(const unsigned char* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

// Partial frames stay in pending_ until a later call completes them, so one call may return
// several replies or none.
std::vector<LoaderReply> DownloadLoader::receive(const unsigned char* data, size_t size) {
  pending_.insert(pending_.end(), data, data + size);
  std::vector<LoaderReply> replies;
  for (;;) {
    ScanResult scan = scan_request(pending_);
    if (scan.kind == ScanResult::NeedMore) break;
    if (scan.kind == ScanResult::Bad) {
      // Bad frames go only to bad_frames_: they get no FrameRecord and do not count as copies.
      bad_frames_.push_back({scan.code, scan.reason});
      // Answer under the letter of the request it most likely was.
      if (scan.frame.cmd == 'S' || scan.frame.cmd == 'W' || scan.frame.cmd == 'F') last_request_ = scan.frame.cmd;
      // OR 0x20 lowercases the letter ('S' becomes 's'); a frame read too little to have a letter
      // is answered under the previous request's letter, 'S' at the start.
      const unsigned char letter = last_request_;
      FrameRecord ignored;
      replies.push_back(reply(static_cast<unsigned char>(letter | 0x20), scan.code, scan.frame.seg, ignored));
      continue;
    }
    FrameRecord record;
    record.cmd = static_cast<char>(scan.frame.cmd);
    record.seg = scan.frame.seg;
    record.body = static_cast<uint32_t>(scan.frame.body.size());
    record.raw_body = scan.frame.raw_length;
    // Post-increment: the first copy of a letter and segment records 0, a resend 1, and so on.
    record.retransmission = copies_[{record.cmd, record.seg}]++;
    last_request_ = scan.frame.cmd;
    // The handler fills in the record's reply, code and fault, so the record is stored only after
    // it returns.
    LoaderReply r = handle(scan.frame, record);
    frames_.push_back(record);
    replies.push_back(std::move(r));
  }
  return replies;
}

// scan_request yields Request only for 'S', 'W' and 'F', so the default is always a finish.
LoaderReply DownloadLoader::handle(const Frame& f, FrameRecord& record) {
  switch (f.cmd) {
    case 'S': return handle_setup(f, record);
    case 'W': return handle_write(f, record);
    default: return handle_finish(f, record);
  }
}

// The noise shifts every reply byte by stray_bytes, which the corrupt and split faults in
// handle_write allow for.
Bytes DownloadLoader::with_noise(Bytes frame) const {
  static const unsigned char kNoise[] = {0x5A, 0xA5, 0x00, 0xFF};
  Bytes out;
  for (unsigned i = 0; i < options_.stray_bytes; ++i) out.push_back(kNoise[i % 4]);
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

// Replies carry a raw length equal to the body length, as their bodies are not compressed.
LoaderReply DownloadLoader::reply(unsigned char cmd, unsigned char code, uint16_t seg,
                                  FrameRecord& record, const Bytes& body) {
  record.reply = static_cast<char>(cmd);
  record.code = code;
  LoaderReply r;
  r.first = with_noise(build_frame(cmd, code, seg, body, static_cast<uint32_t>(body.size())));
  return r;
}

// One-shot: true only on the first call whose segment matches the option, even when that segment
// is sent again.
bool DownloadLoader::take_fault(const std::optional<uint32_t>& at, uint16_t seg, bool& used) const {
  if (!at || *at != seg || used) return false;
  used = true;
  return true;
}

// The checks run in a fixed order and the first that fails picks the code; a failed setup leaves
// the state of an earlier setup untouched.
LoaderReply DownloadLoader::handle_setup(const Frame& f, FrameRecord& record) {
  if (f.body.size() != kSetupBodySize || f.raw_length != kSetupBodySize)
    return reply('s', RC_SIZE_ERROR, 0, record);
  const unsigned char* b = f.body.data();
  if (crc32_of(b, 13) != get_le32(b + 13)) return reply('s', RC_HEADER_CRC_ERROR, 0, record);
  if (b[0] > 1) return reply('s', RC_SETUP_MODE_ERROR, 0, record);
  if (get_le32(b + 1) != kSegmentSize) return reply('s', RC_BLOCK_SIZE_ERROR, 0, record);
  const uint64_t size = get_le64(b + 5);
  if (size > kMaxImageSize) return reply('s', RC_TOTAL_SIZE_ERROR, 0, record);

  // A new setup starts a new image.
  setup_done_ = true;
  mode_ = b[0];
  image_size_ = size;
  // Rounds up: a size of 65537 gives 2 segments; a size of 0 gives 0, so complete() holds at once.
  total_segments_ = static_cast<uint32_t>((size + kSegmentSize - 1) / kSegmentSize);
  image_.assign(size, 0);
  received_.clear();
  slot_a_.reset();
  slot_b_.reset();

  Bytes body(kSetupResponseSize, 0);
  body[0] = static_cast<unsigned char>(mode_);
  // Only the reported mode is flipped, once; mode_ keeps the requested value.
  if (options_.wrong_mode && !wrong_mode_used_) {
    wrong_mode_used_ = true;
    body[0] = static_cast<unsigned char>(mode_ ^ 1);
    record.fault = "wrong_mode";
  }
  put_text(&body[1], 64, options_.bsp);
  pack_date(options_.bsp_date, &body[65]);
  put_text(&body[70], 16, options_.tet);
  pack_date(options_.tet_date, &body[86]);
  put_text(&body[91], 16, options_.third_text);
  put_le32(&body[107], crc32_of(body.data(), 107));
  return reply('s', RC_OK, 0, record, body);
}

// The faults come after all the checks, so they apply only to a well-formed segment.
LoaderReply DownloadLoader::handle_write(const Frame& f, FrameRecord& record) {
  const uint16_t seg = f.seg;
  if (!setup_done_) return reply('w', RC_PARSING_ERROR, seg, record);
  // The segment field of this error carries how many segments have been received so far.
  if (seg >= total_segments_) return reply('w', RC_SEG_ERROR, static_cast<uint16_t>(received_.size()), record);

  const uint64_t offset = uint64_t(seg) * kSegmentSize;
  // The last segment may be short: with an image of 100000 bytes, segment 1 expects 100000 - 65536
  // = 34464 bytes.
  const uint32_t expected = static_cast<uint32_t>(std::min<uint64_t>(kSegmentSize, image_size_ - offset));
  if (f.raw_length != expected) return reply('w', RC_SIZE_ERROR, seg, record);
  Bytes raw(kSegmentSize);
  uLongf raw_length = kSegmentSize;
  // zlib's uncompress fails when the output would not fit into kSegmentSize bytes.
  if (uncompress(raw.data(), &raw_length, f.body.data(), static_cast<uLong>(f.body.size())) != Z_OK)
    return reply('w', RC_UNCOMPRESS_ERROR, seg, record);
  if (raw_length != expected) return reply('w', RC_SIZE_ERROR, seg, record);

  // seg_error and resend_request answer before the segment is stored, so it is not counted and
  // must be sent again.
  if (take_fault(options_.seg_error_at, seg, seg_error_used_)) {
    record.fault = "seg_error";
    return reply('w', RC_SEG_ERROR, static_cast<uint16_t>(options_.seg_error_names), record);
  }
  if (take_fault(options_.resend_request, seg, resend_used_)) {
    record.fault = "resend_request";
    return reply('D', PACKET_CMD_REQ, seg, record);
  }

  // Stored before the drop faults, so a segment whose reply is dropped still counts. received_ is
  // keyed by segment, so a repeat does not raise the count.
  std::copy(raw.begin(), raw.begin() + expected, image_.begin() + static_cast<std::ptrdiff_t>(offset));
  received_[seg] = true;

  if (take_fault(options_.drop_reply, seg, drop_used_)) {
    record.fault = "drop_reply";
    // An empty reply leaves record.reply at 0, meaning no reply was sent.
    return {};
  }
  if (options_.drop_replies_from && seg >= *options_.drop_replies_from) {
    record.fault = "drop_replies_from";
    return {};
  }
  LoaderReply r = reply('w', RC_OK, seg, record);
  if (take_fault(options_.corrupt_reply, seg, corrupt_used_)) {
    record.fault = "corrupt_reply";
    // In build_frame's layout, byte 15 after the noise starts the header CRC, so the flipped reply
    // fails its CRC check.
    r.first[options_.stray_bytes + 15] ^= 0xFF;  // first byte of the header CRC
  } else if (take_fault(options_.split_reply, seg, split_used_)) {
    record.fault = "split_reply";
    const size_t cut = options_.stray_bytes + 9;  // inside the header
    r.second.assign(r.first.begin() + static_cast<std::ptrdiff_t>(cut), r.first.end());
    r.first.resize(cut);
  }
  // Has no used flag, so it fires on every copy of that segment that reaches this point; a dropped
  // reply returns first and does not pull the cable.
  if (options_.pull_cable && *options_.pull_cable == seg) {
    if (record.fault.empty()) record.fault = "pull_cable";
    r.pull_cable = true;
  }
  return r;
}

LoaderReply DownloadLoader::handle_finish(const Frame& f, FrameRecord& record) {
  if (f.body.size() != kFinishBodySize || f.raw_length != kFinishBodySize)
    return reply('f', RC_SIZE_ERROR, 0, record);
  const unsigned char* b = f.body.data();
  if (crc32_of(b, 46) != get_le32(b + 46)) return reply('f', RC_HEADER_CRC_ERROR, 0, record);
  if (!complete()) return reply('f', RC_TOTAL_SIZE_ERROR, 0, record);
  // Slot A: text at 0 and date at 16; slot B: text at 23 and date at 39. Both are replaced only by
  // a finish that passed every check.
  slot_a_ = FinishSlot{text_of(b, 16), date_record_text(b + 16)};
  slot_b_ = FinishSlot{text_of(b + 23, 16), date_record_text(b + 39)};
  LoaderReply r = reply('f', RC_OK, 0, record);
  r.finished = true;
  return r;
}

std::string DownloadLoader::image_nv_text() const {
  static const char kMarker[] = "NV_VER";
  // std::find_end finds the last occurrence, and fewer than 4 bytes are taken when the marker sits
  // near the end of the image.
  auto it = std::find_end(image_.begin(), image_.end(), kMarker, kMarker + 6);
  if (it == image_.end()) return {};
  auto from = it + 6;
  std::string nv;
  for (int i = 0; i < 4 && from != image_.end(); ++i, ++from) nv.push_back(static_cast<char>(*from));
  // A text that ends inside the 4 bytes is as short as its zero byte makes it.
  return nv.substr(0, nv.find('\0'));
}

}  // namespace vzsim
