// The handset's download loader: takes setup, write and finish requests, assembles the
// image by segment number and answers each request, with the frame faults of the options.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frame.h"
#include "options.h"

namespace vzsim {

// What the report keeps of one received frame.
struct FrameRecord {
  char cmd = 0;
  uint16_t seg = 0;
  uint32_t body = 0;
  uint32_t raw_body = 0;
  unsigned retransmission = 0;
  char reply = 0;          // 0: no reply sent
  unsigned char code = 0;
  std::string fault;       // empty: none
};

struct BadFrameRecord {
  unsigned char code = 0;
  std::string reason;
};

struct FinishSlot {
  std::string text;
  std::string date;
};

// The loader's answer to one request or bad frame.
struct LoaderReply {
  Bytes first;             // bytes to send now (may be empty: no reply)
  Bytes second;            // bytes to send a little later (split reply)
  bool pull_cable = false; // unplug for good after sending
  bool finished = false;   // the finish was acknowledged
};

class DownloadLoader {
 public:
  explicit DownloadLoader(const SimOptions& options) : options_(options) {}

  // Feeds received bytes; returns the replies for every frame they completed.
  std::vector<LoaderReply> receive(const unsigned char* data, size_t size);

  const std::vector<FrameRecord>& frames() const { return frames_; }
  const std::vector<BadFrameRecord>& bad_frames() const { return bad_frames_; }
  bool setup_done() const { return setup_done_; }
  unsigned mode() const { return mode_; }
  uint64_t image_size() const { return image_size_; }
  uint32_t total_segments() const { return total_segments_; }
  size_t received_segments() const { return received_.size(); }
  bool complete() const { return setup_done_ && received_.size() == total_segments_; }
  const std::vector<unsigned char>& image() const { return image_; }
  const std::optional<FinishSlot>& slot_a() const { return slot_a_; }
  const std::optional<FinishSlot>& slot_b() const { return slot_b_; }

  // The 4 characters after the last "NV_VER" in the received image, empty when there is none.
  std::string image_nv_text() const;

 private:
  LoaderReply handle(const Frame& frame, FrameRecord& record);
  LoaderReply handle_setup(const Frame& frame, FrameRecord& record);
  LoaderReply handle_write(const Frame& frame, FrameRecord& record);
  LoaderReply handle_finish(const Frame& frame, FrameRecord& record);
  Bytes with_noise(Bytes frame) const;
  LoaderReply reply(unsigned char cmd, unsigned char code, uint16_t seg, FrameRecord& record,
                    const Bytes& body = {});
  bool take_fault(const std::optional<uint32_t>& at, uint16_t seg, bool& used) const;

  const SimOptions& options_;
  Bytes pending_;
  std::vector<FrameRecord> frames_;
  std::vector<BadFrameRecord> bad_frames_;
  std::map<std::pair<char, uint16_t>, unsigned> copies_;
  unsigned char last_request_ = 'S';

  bool setup_done_ = false;
  unsigned mode_ = 0;
  uint64_t image_size_ = 0;
  uint32_t total_segments_ = 0;
  std::vector<unsigned char> image_;
  std::map<uint32_t, bool> received_;
  std::optional<FinishSlot> slot_a_, slot_b_;

  bool drop_used_ = false, corrupt_used_ = false, split_used_ = false, seg_error_used_ = false,
       resend_used_ = false, wrong_mode_used_ = false;
};

}  // namespace vzsim
