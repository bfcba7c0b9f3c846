/*
 * Drives the handset download: a setup request, one write request per segment of the send window,
 * then a finish request, each answered by a reply that OnDownloadReply handles. Frames are built
 * in one of two buffers: the last sent frame is kept for Retransmit while the next segment is
 * compressed straight into the spare one, and SendAsLastFrame swaps their roles. PrepareAhead
 * compresses the following segment right after a send, so PrepareSegment can reuse it when the
 * index still matches. Each request starts a one-shot response timer on the host, which an
 * accepted reply stops; m_nRetryCount limits resends, and m_estimate feeds the progress posted to
 * the dialog.
 */
#include "protocol/download_transfer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/format.h"
#include "protocol/crc_date.h"
#include "protocol/reply.h"
#include "protocol/segment_dump.h"
#include "res/messages.h"

namespace protocol {
namespace {

using platform::kColourBlack;
using platform::kColourError;
using platform::kColourReceived;
using platform::kColourSent;
using platform::LOG_PLAIN;
using platform::LOG_RX;
using platform::LOG_TX;

// At most the slot's version size is copied, so a longer text is cut off; the date is taken as it
// is.
FinishSlot Slot(const std::uint8_t* text, std::size_t length, const DateRecord& date) {
  FinishSlot slot;
  std::memcpy(slot.version.data(), text, std::min(length, slot.version.size()));
  slot.date = date;
  return slot;
}

}  // namespace

CDownloadTransfer::CDownloadTransfer(DownloadHost& host, LocalTimeSource localTime, TransferOptions options)
    : m_host(host),
      m_localTime(std::move(localTime)),
      m_options(options),
      m_encoder(options.compression),
      m_frameBuffers(std::make_unique_for_overwrite<std::uint8_t[]>(2 * kMaxFrameSize)) {}

std::tm CDownloadTransfer::CurrentLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Example: at 9600 bit/s, 1200 bytes go per second, and a segment four times that size gets four
// times kWriteResponseMs, the quotient rounded down. A line that sends more than a segment per
// second keeps the base period.
std::uint32_t CDownloadTransfer::WriteResponsePeriodMs(int baudRate) {
  int bytesPerSecond = baudRate / 8;
  if (bytesPerSecond > static_cast<int>(kSegmentSize)) return timer::kWriteResponseMs;
  // A speed below 8 bit/s (or none) would divide by zero: time it as the slowest line in use.
  if (bytesPerSecond <= 0) bytesPerSecond = 115200 / 8;
  return (kSegmentSize / static_cast<std::uint32_t>(bytesPerSecond)) * timer::kWriteResponseMs;
}

// m_nLastFrameIndex is 0 or 1, so the spare frame is always the other half of the two-frame
// buffer.
std::uint8_t* CDownloadTransfer::SpareFrame() { return m_frameBuffers.get() + (1 - m_nLastFrameIndex) * kMaxFrameSize; }

const std::uint8_t* CDownloadTransfer::LastFrame() const {
  return m_frameBuffers.get() + m_nLastFrameIndex * kMaxFrameSize;
}

// Any prepared segment is dropped, as it was compressed for a different count.
void CDownloadTransfer::SetCurDataCount(int count) {
  m_nCurDataCount = count;
  m_nPreparedIndex = kNone;
}

// The flip makes the spare frame, just built, the last one; Tx_header keeps a copy of its header
// for Retransmit and the logs, decoded from its second byte so that its layout matches a reply's.
void CDownloadTransfer::SendAsLastFrame(std::size_t length) {
  m_nLastFrameIndex = 1 - m_nLastFrameIndex;
  m_nLastFrameLength = length;
  const std::uint8_t* frame = LastFrame();
  std::copy_n(frame, Tx_header.size(), Tx_header.begin());
  m_host.WritePort(frame, length);
  m_lastSentAt = platform::Clock::Now();
  m_stats.lineBytesSent += length;
  m_host.Log(HeaderLogText(DecodeHeader(Tx_header.data() + 1)), kColourSent, LOG_TX);
}

// Only setup, write and finish requests are timed; the write period scales with the line speed.
void CDownloadTransfer::StartResponseTimer(std::uint8_t requestCmd) {
  switch (requestCmd) {
    case CMD_SETUP: m_host.SetTimer(timer::IDT_SETUP_RESPONSE, timer::kSetupResponseMs); break;
    case CMD_WRITE:
      m_host.SetTimer(timer::IDT_WRITE_RESPONSE, WriteResponsePeriodMs(m_host.BaudRate()));
      break;
    case CMD_FINISH: m_host.SetTimer(timer::IDT_FINISH_RESPONSE, timer::kFinishResponseMs); break;
    default: break;
  }
}

void CDownloadTransfer::StopResponseTimer(std::uint8_t requestCmd) {
  switch (requestCmd) {
    case CMD_SETUP: m_host.KillTimer(timer::IDT_SETUP_RESPONSE); break;
    case CMD_WRITE: m_host.KillTimer(timer::IDT_WRITE_RESPONSE); break;
    case CMD_FINISH: m_host.KillTimer(timer::IDT_FINISH_RESPONSE); break;
    default: break;
  }
}

void CDownloadTransfer::SendSetup() {
  // A new transfer: every request of it, the first included, has its full six transmissions.
  SetCurDataCount(0);
  m_nRetryCount = 0;
  m_stats = {};
  m_setupSentAt = platform::Clock::Now();
  const auto body =
      BuildSetupBody(static_cast<std::uint8_t>(m_host.SetupMode()), m_host.GetSendWindow().length);
  // The setup body is sent uncompressed, so its raw length equals its length.
  SendAsLastFrame(BuildRequest(SpareFrame(), CMD_SETUP, 0, body.data(), kSetupBodySize, kSetupBodySize));
  StartResponseTimer(CMD_SETUP);
}

void CDownloadTransfer::OnDownloadReply(const std::uint8_t* frame, std::size_t length) {
  // ParseReply returns false only after a setup response with the wrong mode, when the host has
  // already been disconnected.
  if (!ParseReply(frame, length)) return;

  const FrameHeader reply = DecodeHeader(Rx_header.data());
  // An accepted setup or write moves on to the next segment, or to the finish request once every
  // segment is acknowledged; the retry count starts over for it.
  if (m_nReplyResult == RC_OK && (reply.cmd == 's' || reply.cmd == 'w')) {
    m_nRetryCount = 0;
    SendNext();
  } else if (m_nReplyResult == RC_OK && reply.cmd == 'f') {
    // m_finishToldNow is false when the NV rebuild will tell the finish later.
    if (m_finishToldNow) TellFinish();
  } else if (m_nReplyResult == RC_SEG_ERROR) {
    // The handset names the segment it wants; that counts as a retry. At the limit nothing is
    // sent, and the response timer still running gives up on its expiry.
    if (m_nRetryCount < kMaxRetries) {
      m_nCurDataCount = reply.seg;
      SendNext();
      ++m_nRetryCount;
      ++m_stats.retransmissions;
    }
  } else {
    // Error replies, malformed replies, and 'D'/'d' asking for the last frame again.
    Retransmit();
  }
}

bool CDownloadTransfer::ParseReply(const std::uint8_t* frame, std::size_t length) {
  // A frame shorter than the header leaves the rest zero, so the decode and log never read past
  // it.
  Rx_header.fill(0);
  std::copy_n(frame, std::min(length, Rx_header.size()), Rx_header.begin());
  const FrameHeader reply = DecodeHeader(Rx_header.data());
  m_host.Log(HeaderLogText(reply), kColourReceived, LOG_RX);
  if (const char* reason = ReasonText(reply.code)) {
    m_host.Log(platform::StrFormat("Reason = %s\r\n", reason), kColourError, LOG_PLAIN);
  }

  m_nReplyResult = ValidateReply(frame, length);
  // An invalid reply still returns true: OnDownloadReply acts on m_nReplyResult and resends the
  // last frame.
  if (m_nReplyResult != RC_OK) return true;

  switch (reply.cmd) {
    case 'w': AcceptWriteReply(); break;
    case 's': return AcceptSetupResponse(frame + kRxHeaderSize, reply.body);
    case 'f': m_finishToldNow = AcceptFinishReply(); break;
    default: break;  // 'D' and 'd': the last frame is resent by the caller
  }
  return true;
}

void CDownloadTransfer::AcceptWriteReply() {
  m_host.KillTimer(timer::IDT_WRITE_RESPONSE);
  ++m_nCurDataCount;  // the reply's seg is not compared: the handset corrects us with RC_SEG_ERROR
  ++m_stats.segmentsAcknowledged;
  m_stats.imageBytesAcknowledged += m_nSegmentRawLength;
  m_host.Log(platform::StrFormat("OK - WM_USER_PROG_PROC UPGRADE_PART occur[%d]\n", m_nCurDataCount), kColourBlack,
             LOG_PLAIN);
  // The figures first: a front end that prints them with the bar's move has them fresh.
  // The image up to the next segment to send (the handset may move it back).
  m_estimate.Acknowledged(platform::Clock::Now(), static_cast<std::uint64_t>(m_nCurDataCount) * kSegmentSize);
  PostTransferProgress();
  m_host.PostToDialog(msg::ProgressPos{m_nCurDataCount});
}

void CDownloadTransfer::PostTransferProgress() {
  const TransferProgress progress = m_estimate.Progress();
  msg::TransferProgress message;
  message.sentBytes = static_cast<std::uint32_t>(progress.sentBytes);
  message.totalBytes = static_cast<std::uint32_t>(progress.totalBytes);
  // A known value is capped one below kUnknown, so the dialog never reads a real figure as
  // unknown; an absent one stays kUnknown.
  if (progress.bytesPerSecond) {
    message.bytesPerSecond = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(*progress.bytesPerSecond, msg::TransferProgress::kUnknown - 1));
  }
  if (progress.timeLeft) {
    message.secondsLeft = static_cast<std::uint32_t>(
        std::min<std::int64_t>(progress.timeLeft->count(), msg::TransferProgress::kUnknown - 1));
  }
  m_host.PostToDialog(message);
}

bool CDownloadTransfer::AcceptSetupResponse(const std::uint8_t* body, std::size_t length) {
  m_host.KillTimer(timer::IDT_SETUP_RESPONSE);
  // A body that does not parse is treated as a header CRC error, so the caller resends the setup
  // request.
  if (!ParseSetupResponse(body, length, m_host.HandsetBspValid(), m_setupResponse)) {
    m_nReplyResult = RC_HEADER_CRC_ERROR;
    return true;
  }
  // A mode other than the one requested ends the transfer: returning false keeps OnDownloadReply
  // from sending anything more.
  if (m_setupResponse.mode != m_host.SetupMode()) {
    m_host.Log("setup response에서 잘못된 mode 값이 왔다!!", kColourError, LOG_PLAIN);
    m_host.Disconnect();
    return false;
  }
  const std::uint32_t total = m_host.TotalSegments();
  m_host.Log(platform::StrFormat("WM_USER_PROG_SETUP 3 UPGRADE_PART occur[%d]\n", static_cast<int>(total)),
             kColourBlack, LOG_PLAIN);
  m_host.PostToDialog(msg::ProgressSetup{total, msg::Phase::Upgrade});
  m_host.RemoveCloseFromSystemMenu();
  m_host.Log("Setup complete(between MS and Downloader)\n", kColourBlack, LOG_PLAIN);
  m_host.Log("Binary file read complete\n", kColourBlack, LOG_PLAIN);
  m_host.KillTimer(timer::IDT_SETUP_RESPONSE);
  // The finish exchange will take about what this one took; then the wait after it, if any.
  const platform::Clock::TimePoint now = platform::Clock::Now();
  // now - m_lastSentAt is the setup exchange just finished, measured from the last send of the
  // request.
  m_estimate.Begin(now, m_host.GetSendWindow().length, (now - m_lastSentAt) + m_host.WaitAfterFinish());
  PostTransferProgress();
  return true;
}

void CDownloadTransfer::TellFinish() {
  m_host.Log("FINISH!!!\n", kColourBlack, LOG_PLAIN);
  m_host.SwitchPortToLineMode();
}

bool CDownloadTransfer::AcceptFinishReply() {
  m_stats.transferMs = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(platform::Clock::Now() - m_setupSentAt).count());
  m_estimate.SetTail(m_host.WaitAfterFinish());
  PostTransferProgress();
  if (m_host.NvDiffer()) {
    // The handset reboots and must then rebuild its NV storage: the worker waits for it,
    // reopens the port at 115200 and lets IDT_WAIT_NVREBUILD_OK take over.
    // The finish is told after the wait, once the rebuilt handset is polled, as the worker
    // that sleeps through the reboot tells it.
    m_host.Disconnect();
    m_host.KillTimer(timer::IDT_FINISH_RESPONSE);
    // The callback holds this, so the transfer must outlive the rebuild's call of it; returning
    // false keeps OnDownloadReply from telling the finish now.
    m_host.StartNvRebuild([this] { TellFinish(); });
    return false;
  }
  m_host.Disconnect();
  m_host.Log("Finish response received\n", kColourBlack, LOG_PLAIN);
  m_host.KillTimer(timer::IDT_FINISH_RESPONSE);
  m_host.RestoreSystemMenu();
  m_host.Log("WM_USER_END IDS_UPGRADE_COMPLETE_2 occur\n", kColourBlack, LOG_PLAIN);
  m_host.Completed(res::TextId::IDS_UPGRADE_COMPLETE_2);
  return true;
}

void CDownloadTransfer::Retransmit() {
  if (m_nLastFrameLength == 0) return;  // nothing has been sent yet
  const FrameHeader last = DecodeHeader(Tx_header.data() + 1);
  // At the limit the count is reset, the response timer of the last request is stopped and the
  // upgrade ends as failed.
  if (m_nRetryCount >= kMaxRetries) {
    m_host.Log(platform::StrFormat("reTransmission count Full = [%u], segment:%d", m_nRetryCount, last.seg),
               kColourError, LOG_PLAIN);
    m_nRetryCount = 0;
    StopResponseTimer(last.cmd);
    m_host.DisconnectShowing(res::TextId::UpgradeFailed);
    m_host.RestoreSystemMenu();
    return;
  }
  // The same bytes go out again, and the timer for that request's command is restarted.
  m_host.WritePort(LastFrame(), m_nLastFrameLength);
  m_lastSentAt = platform::Clock::Now();
  ++m_nRetryCount;
  ++m_stats.retransmissions;
  m_stats.lineBytesSent += m_nLastFrameLength;
  m_host.Log(HeaderLogText(last), kColourSent, LOG_TX);
  m_host.Log(platform::StrFormat("reTransmission count = [%u], segment:%d", m_nRetryCount, last.seg), kColourBlack,
             LOG_PLAIN);
  StartResponseTimer(last.cmd);
}

void CDownloadTransfer::SendNext() {
  // Example: with 10 segments, the tenth acknowledgement brings the count to 10 and the finish
  // request follows.
  if (static_cast<std::uint32_t>(m_nCurDataCount) == m_host.TotalSegments()) {
    SendFinish();
    return;
  }
  // On failure nothing is sent and no timer is started.
  if (!PrepareSegment()) return;
  std::uint8_t* frame = SpareFrame();
  const auto seg = static_cast<std::uint16_t>(m_nCurDataCount & 0xFFFF);
  SendAsLastFrame(FinishRequest(frame, CMD_WRITE, seg, m_nCompressedLength, m_nSegmentRawLength));
  StartResponseTimer(CMD_WRITE);
  // After the send the spare frame is the one just replaced, so compressing into it leaves the
  // frame that may be resent intact.
  PrepareAhead();
}

bool CDownloadTransfer::PrepareSegment() {
  const std::uint32_t total = m_host.TotalSegments();
  const auto index = static_cast<std::uint32_t>(m_nCurDataCount);
  // A prepared body already sits in the spare frame; any other index is compressed anew, which
  // also covers a handset that moved the count back.
  const bool prepared = m_nPreparedIndex == static_cast<std::int64_t>(index);
  m_nPreparedIndex = kNone;
  std::uint32_t raw = 0;
  std::uint32_t compressed = 0;
  if (prepared) {
    raw = m_nPreparedRawLength;
    compressed = m_nPreparedCompressedLength;
  } else if (index > total || !CompressSegment(index, raw, compressed)) {
    if (raw == 0) {
      // Beyond the total, or (with a total that does not fit the window) beyond the window's end.
      m_nCurDataCount = 0;
      m_host.Log("FAIL - cause OVERFLOW segment number\n", kColourError, LOG_PLAIN);
    } else {
      m_host.Log("Compress error\n", kColourBlack, LOG_PLAIN);
    }
    return false;
  }
  m_pSegmentSource = m_host.GetSendWindow().data + static_cast<std::uint64_t>(index) * kSegmentSize;
  m_nSegmentRawLength = raw;
  m_nCompressedLength = compressed;
  if (m_host.SegmentDump()) {
    DumpSegment(m_nCurDataCount, m_localTime(), SpareFrame() + kBodyOffset, m_nCompressedLength, m_pSegmentSource,
                m_nSegmentRawLength);
  }
  return true;
}

void CDownloadTransfer::PrepareAhead() {
  const auto next = static_cast<std::uint32_t>(m_nCurDataCount) + 1;
  // Nothing is prepared past the last segment, as the finish request follows it.
  if (!m_options.prepareAhead || next >= m_host.TotalSegments()) return;
  // A failure is left for the send, which tries again and says why.
  if (CompressSegment(next, m_nPreparedRawLength, m_nPreparedCompressedLength)) m_nPreparedIndex = next;
}

bool CDownloadTransfer::CompressSegment(std::uint32_t index, std::uint32_t& rawLength,
                                        std::uint32_t& compressedLength) {
  const SendWindow window = m_host.GetSendWindow();
  const std::uint64_t offset = static_cast<std::uint64_t>(index) * kSegmentSize;
  const auto remainder = static_cast<std::uint32_t>(window.length % kSegmentSize);
  // Only the last segment may be short. Example: a window of two and a half segments with 3 in
  // total makes index 2 half a segment long and the others full.
  const std::uint32_t raw = (index + 1 == m_host.TotalSegments() && remainder != 0) ? remainder : kSegmentSize;
  // rawLength stays 0 when the segment lies past the window, which PrepareSegment reads as an
  // overflow; it is set before compressing, so a compression failure reports a non-zero length.
  rawLength = 0;
  if (offset + raw > window.length) return false;
  rawLength = raw;
  // Straight into the spare frame's body; the last frame stays as it was if this fails.
  std::size_t length = kMaxCompressedSize;
  // length enters as the body's capacity and comes back as the compressed size.
  if (!m_encoder.Compress(SpareFrame() + kBodyOffset, &length, window.data + offset, raw)) return false;
  compressedLength = static_cast<std::uint32_t>(length);
  return true;
}

void CDownloadTransfer::SendFinish() {
  const std::string stackText = m_host.ImageStackVersion();
  const FinishSlot stack = Slot(reinterpret_cast<const std::uint8_t*>(stackText.data()), stackText.size(),
                                DateFromLocalTime(m_localTime()));
  FinishSlot a;
  FinishSlot b;
  // In whole-image mode the first slot keeps the handset's BSP version and date, and the second
  // gets the image's stack version stamped with the current local time; in the other modes the
  // stack version goes first and the handset's TET slot second.
  if (m_setupResponse.mode == kModeWholeImage) {
    a = Slot(m_setupResponse.bspText.data(), kSlotVersionSize, m_setupResponse.bspDate);
    b = stack;
  } else {
    a = stack;
    b = Slot(m_setupResponse.tetText.data(), kSlotVersionSize, m_setupResponse.tetDate);
  }
  const auto body = BuildFinishBody(a, b);
  // The finish body is sent as it is, so its raw length equals its length.
  SendAsLastFrame(BuildRequest(SpareFrame(), CMD_FINISH, 0, body.data(), kFinishBodySize, kFinishBodySize));
  StartResponseTimer(CMD_FINISH);
}

}  // namespace protocol
