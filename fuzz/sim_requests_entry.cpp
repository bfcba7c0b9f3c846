// The simulated handset's side of the wire on arbitrary bytes from the product: AT command
// lines as the handset assembles them (up to a carriage return or line feed, at most 512
// characters), its AT interpreter, and once the loader runs, the request frames cut out of
// the byte stream and answered. The bytes take the path of the handset's reading loop; its
// replies must be whole frames, and its report valid JSON.
//
// Input: two option bytes, then chunks of a control byte (its low six bits the chunk's
// length) and the chunk's bytes.
//   byte 0: bit 0 wrong mode in the setup response, bit 1 EMERGENCY, bit 2 a reset in the
//           download switch, bits 3-6 a corrupted, split, RC_SEG_ERROR or 'D' reply to the
//           write of segment 0, bit 7 the AT dialogue up to "+START" has already happened.
//   byte 1: bits 0-1 stray bytes before each frame, bit 2 no reply to segment 1, bit 3 the
//           cable pulled after segment 1, bit 4 ERROR to the first AT+UPGRADE.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "at_responder.h"
#include "download_loader.h"
#include "frame.h"
#include "fuzz_entries.h"
#include "options.h"
#include "sim_report.h"

namespace vzfuzz::sim_requests {
namespace {

using namespace vzsim;

constexpr std::size_t kLongestLine = 512;

SimOptions OptionsFrom(std::uint8_t a, std::uint8_t b) {
  SimOptions o;
  o.wrong_mode = (a & 0x01) != 0;
  o.emergency = (a & 0x02) != 0;
  o.reset_on_switch = (a & 0x04) ? 1 : 0;
  if (a & 0x08) o.corrupt_reply = 0;
  if (a & 0x10) o.split_reply = 0;
  if (a & 0x20) {
    o.seg_error_at = 0;
    o.seg_error_names = 1;
  }
  if (a & 0x40) o.resend_request = 0;
  o.stray_bytes = b & 0x03;
  if (b & 0x04) o.drop_reply = 1;
  if (b & 0x08) o.pull_cable = 1;
  o.upgrade_error_once = (b & 0x10) != 0;
  return o;
}

// A reply of the loader, its two pieces joined, is its stray bytes and one whole frame.
void CheckReply(const LoaderReply& r, const SimOptions& options) {
  Bytes bytes = r.first;
  bytes.insert(bytes.end(), r.second.begin(), r.second.end());
  if (bytes.empty()) return;
  FUZZ_CHECK(bytes.size() >= options.stray_bytes + kHeaderSize + 1);
  const unsigned char* f = bytes.data() + options.stray_bytes;
  const std::size_t length = bytes.size() - options.stray_bytes;
  FUZZ_CHECK(f[0] == kSyn && f[1] == kSyn && f[2] == kStx);
  FUZZ_CHECK(get_le32(f + 7) + kHeaderSize + 1 == length && f[length - 1] == kEtx);
  if (!options.corrupt_reply) FUZZ_CHECK(crc32_of(f + 2, 13) == get_le32(f + 15));
}

class HandsetInput {
 public:
  explicit HandsetInput(const SimOptions& options) : options_(options), at_(options_), loader_(options_) {}

  // Returns false once the handset has gone (the cable was pulled).
  bool take_bytes(const unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      if (at_.phase() == HandsetPhase::Loader) {
        for (const LoaderReply& r : loader_.receive(data + i, size - i)) {
          CheckReply(r, options_);
          if (r.pull_cable) return false;
          if (r.finished) {
            loader_.image_nv_text();
            at_.reboot();  // after the product has closed the port
          }
        }
        return true;
      }
      const char c = static_cast<char>(data[i]);
      if (c == '\r' || c == '\n') {
        if (!line_.empty()) take_command(line_);
        line_.clear();
      } else if (line_.size() < kLongestLine) {
        line_.push_back(c);
      }
    }
    return true;
  }

  void take_command(const std::string& command) {
    report_.at_commands.push_back({command, 460800});
    const AtAction action = at_.handle(command);
    if (action.reset_after) {
      ++report_.resets;
      line_.clear();
    }
    if (action.nvm_build) report_.nvm_build = true;
  }

  void check_report() const {
    if (loader_.image().size() > (1u << 20)) return;  // the report's digest of a large image is slow
    const std::string text = report_.to_json(loader_);
    FUZZ_CHECK(nlohmann::json::accept(text));
  }

 private:
  const SimOptions options_;
  AtResponder at_;
  DownloadLoader loader_;
  SimReport report_;
  std::string line_;
};

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const SimOptions options = OptionsFrom(data[0], data[1]);
  HandsetInput handset(options);
  if (data[0] & 0x80) {
    for (const char* command : {"AT+MMI=\"USB_DOWNLOAD\"", "AT+UPAPP", "AT+UPAPP", "AT+UPGRADE", "AT+UPGRADE"}) {
      handset.take_command(command);
    }
  }
  std::size_t at = 2;
  while (at < size) {
    const std::uint8_t control = data[at++];
    const std::size_t chunk = std::min<std::size_t>(control & 0x3F, size - at);
    if (!handset.take_bytes(data + at, chunk)) break;
    at += chunk;
  }
  handset.check_report();
  return 0;
}

}  // namespace vzfuzz::sim_requests
