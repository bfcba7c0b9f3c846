// Reply frames to the download transfer, as ReadFrame hands them over: reply validation,
// the setup response body and what the transfer does with each reply, from the setup
// request to the finish.
//
// Input: one settings byte, then records of a control byte, a 16-bit little-endian length
// and that many frame bytes (fewer at the end of the input).
//   settings: bit 0 the setup mode, bit 1 the handset's BSP record is valid, bit 2 the NV
//             versions differ, bits 3-4 the image size (0, 40000, 65536 or 100000 bytes),
//             bit 5 one segment more is claimed than the image holds, bit 6 no line speed.
//   control:  bit 0 the pending response timer expires first; bits 1-5 mend the frame so
//             that the fuzzer gets past the checks it cannot guess: bit 1 the Body field
//             (the frame's length less 19), bit 2 the ETX where Body places it, bit 3 the
//             CRC of a setup response body, bit 4 the header CRC, bit 5 SYN and STX.
#include <array>
#include <cstring>
#include <ctime>
#include <vector>

#include "fuzz_entries.h"
#include "protocol/bodies.h"
#include "protocol/crc_date.h"
#include "protocol/download_host.h"
#include "protocol/download_transfer.h"
#include "protocol/frame.h"
#include "protocol/reply.h"
#include "res/messages.h"

namespace vzfuzz::download_reply {
namespace {

using namespace protocol;

constexpr std::uint64_t kImageSizes[] = {0, 40000, 65536, 100000};

// Mostly zero bytes, which compress quickly: the transfer compresses a segment for every
// write request.
const std::vector<std::uint8_t>& Image() {
  static const std::vector<std::uint8_t> image = [] {
    std::vector<std::uint8_t> bytes(100000);
    for (std::size_t i = 0; i < bytes.size(); i += 4099) bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
  }();
  return image;
}

std::uint32_t Get32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

class Host : public DownloadHost {
 public:
  int mode = 0;
  bool bspValid = false;
  bool nvDiffer = false;
  int baud = 460800;
  std::uint64_t imageSize = 0;
  std::uint32_t totalSegments = 0;
  bool ended = false;
  std::uint32_t armedTimer = 0;  // the response timer running, 0 for none

  void WritePort(const std::uint8_t* f, std::size_t length) override {
    // Every request goes out whole and well formed.
    FUZZ_CHECK(length >= kFrameOverhead && length <= kMaxFrameSize);
    FUZZ_CHECK(f[0] == SYN && f[1] == SYN && f[2] == STX && f[4] == PACKET_CMD_REQ);
    FUZZ_CHECK(Crc32(f + 2, 13) == Get32(f + 15));
    FUZZ_CHECK(Get32(f + 7) + kFrameOverhead == length && f[length - 1] == ETX);
    if (f[3] == CMD_WRITE) {
      FUZZ_CHECK(f[5] + (f[6] << 8) < static_cast<int>(totalSegments));
      FUZZ_CHECK(Get32(f + 11) >= 1 && Get32(f + 11) <= kSegmentSize);
    } else {
      FUZZ_CHECK(f[3] == CMD_SETUP || f[3] == CMD_FINISH);
    }
  }
  void SwitchPortToLineMode() override { ended = true; }
  void StartNvRebuild(std::function<void()>) override { ended = true; }
  platform::Clock::Duration WaitAfterFinish() const override { return {}; }
  void SetTimer(std::uint32_t id, std::uint32_t periodMs) override {
    FUZZ_CHECK(periodMs > 0);
    armedTimer = id;
  }
  void KillTimer(std::uint32_t id) override {
    if (armedTimer == id) armedTimer = 0;
  }
  void PostWire(const msg::Wire&) override {}
  void Completed(res::TextId) override {}
  // The worker releases the image and leaves download mode: no further frame reaches the
  // transfer.
  void Disconnect() override { ended = true; }
  void DisconnectShowing(res::TextId) override { ended = true; }
  void RemoveCloseFromSystemMenu() override {}
  void RestoreSystemMenu() override {}
  void Log(const std::string&, platform::COLORREF, int) override {}

  int BaudRate() const override { return baud; }
  int SetupMode() const override { return mode; }
  std::uint32_t TotalSegments() const override { return totalSegments; }
  bool SegmentDump() const override { return false; }
  bool NvDiffer() const override { return nvDiffer; }
  bool HandsetBspValid() const override { return bspValid; }
  SendWindow GetSendWindow() const override { return {Image().data(), imageSize}; }
  std::string ImageStackVersion() const override { return "VZ_SOC_TYPE_VEL_NORMAL_V1.4.2"; }
};

void Mend(std::vector<std::uint8_t>& f, std::uint8_t control) {
  const std::size_t n = f.size();
  if ((control & 0x20) && n >= 2) {
    f[0] = SYN;
    f[1] = STX;
  }
  if ((control & 0x02) && n >= kRxHeaderSize + 1) Put32(&f[6], static_cast<std::uint32_t>(n - kRxHeaderSize - 1));
  if ((control & 0x04) && n >= kRxHeaderSize) {
    const std::uint64_t etx = kRxHeaderSize + std::uint64_t{Get32(&f[6])};
    if (etx < n) f[etx] = ETX;
  }
  if ((control & 0x08) && n >= kRxHeaderSize + kSetupResponseSize) {
    Put32(&f[kRxHeaderSize + 107], Crc32(&f[kRxHeaderSize], 107));
  }
  if ((control & 0x10) && n >= kRxHeaderSize) Put32(&f[14], Crc32(&f[1], 13));
}

// The promises of the two functions the transfer builds on, on any bytes.
void CheckReplyFunctions(const std::vector<std::uint8_t>& f) {
  const int result = ValidateReply(f.data(), f.size());
  if (result == RC_OK) {
    const std::uint64_t etx = kRxHeaderSize + std::uint64_t{Get32(&f[6])};
    FUZZ_CHECK(etx < f.size() && f[etx] == ETX);
  }
  SetupResponse parsed;
  parsed.mode = 0x5A;
  parsed.crc = 0xA5A5A5A5u;
  if (!ParseSetupResponse(f.data(), f.size(), true, parsed)) {
    FUZZ_CHECK(parsed.mode == 0x5A && parsed.crc == 0xA5A5A5A5u);
  } else {
    FUZZ_CHECK(f.size() >= kSetupResponseSize && parsed.mode == f[0]);
  }
}

}  // namespace

int FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t settings = data[0];
  Host host;
  host.mode = settings & 0x01;
  host.bspValid = (settings & 0x02) != 0;
  host.nvDiffer = (settings & 0x04) != 0;
  host.imageSize = kImageSizes[(settings >> 3) & 0x03];
  host.totalSegments = static_cast<std::uint32_t>((host.imageSize + kSegmentSize - 1) / kSegmentSize) +
                       ((settings & 0x20) ? 1 : 0);
  if (settings & 0x40) host.baud = 0;

  CDownloadTransfer transfer(host, [] {
    std::tm local{};
    local.tm_year = 116;
    local.tm_mon = 2;
    local.tm_mday = 21;
    return local;
  });
  transfer.SendSetup();

  std::size_t at = 1;
  while (at < size && !host.ended) {
    const std::uint8_t control = data[at++];
    std::size_t length = 0;
    for (int i = 0; i < 2 && at < size; ++i) length |= static_cast<std::size_t>(data[at++]) << (8 * i);
    length = std::min(length, size - at);
    // A buffer of the frame's exact size: a read past its end is a sanitizer finding.
    std::vector<std::uint8_t> frame(data + at, data + at + length);
    at += length;
    Mend(frame, control);
    CheckReplyFunctions(frame);

    if ((control & 0x01) && host.armedTimer != 0) {
      transfer.Retransmit();
      if (host.ended) break;
    }
    transfer.OnDownloadReply(frame.data(), frame.size());
    FUZZ_CHECK(transfer.CurDataCount() >= 0 &&
               static_cast<std::uint32_t>(transfer.CurDataCount()) <= host.totalSegments);
    FUZZ_CHECK(transfer.RetryCount() <= CDownloadTransfer::kMaxRetries);
  }
  return 0;
}

}  // namespace vzfuzz::download_reply
