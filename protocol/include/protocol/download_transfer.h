#pragma once
// The image transfer of a download: setup request and response, one write request per
// 64 KiB segment (a zlib stream), the finish request, retransmission on error replies and
// time-outs, and the hand-over to the end of the upgrade. Stop-and-wait: exactly one request
// is outstanding. While a write request is on the line the next one is compressed and framed
// already, so that it goes out as soon as the acknowledgement comes. Everything runs on the
// worker's thread, driven by the frames that ReadFrame takes out of the port's ring and by the
// worker's response timers.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "protocol/bodies.h"
#include "protocol/download_host.h"
#include "protocol/frame.h"
#include "protocol/segment_encoder.h"
#include "protocol/transfer_estimate.h"

namespace protocol {

// What one transfer has done so far, from its setup request on; kept after its end (the
// upgrader's results name them).
struct TransferStats {
  std::uint32_t segmentsAcknowledged = 0;  // write requests the handset accepted
  std::uint64_t imageBytesAcknowledged = 0;  // the image bytes those requests carried
  std::uint64_t lineBytesSent = 0;           // every request frame written, resends included
  std::uint32_t retransmissions = 0;         // requests sent again (time-outs, error replies, RC_SEG_ERROR)
  std::uint64_t transferMs = 0;              // from the setup request to the finish reply, once it came
};

// How the write requests are made; the frames on the line are the same either way for one
// encoder.
struct TransferOptions {
  Compression compression = Compression::Default;
  // Compress and frame the next segment while the current one is on the line; off, each is
  // made only once the previous one is acknowledged (measurements compare the two).
  bool prepareAhead = true;
};

class CDownloadTransfer {
 public:
  using LocalTimeSource = std::function<std::tm()>;

  // A request goes on the line at most this many times (the first send and 5 resends).
  static constexpr std::uint32_t kMaxRetries = 5;

  // `localTime` gives the local date and time for the finish request and the segment dumps.
  explicit CDownloadTransfer(DownloadHost& host, LocalTimeSource localTime = CurrentLocalTime,
                             TransferOptions options = {});

  // Starts a transfer: sends the setup request and arms IDT_SETUP_RESPONSE.
  void SendSetup();
  // Validates and acts on one frame from ReadFrame (the frame without its first SYN).
  void OnDownloadReply(const std::uint8_t* frame, std::size_t length);
  // Resends the last request unchanged, or gives up after the sixth transmission.
  // The worker calls it on the expiry of IDT_SETUP_RESPONSE, IDT_WRITE_RESPONSE and
  // IDT_FINISH_RESPONSE.
  void Retransmit();
  // Sends segment m_nCurDataCount, or the finish request once every segment is acknowledged.
  void SendNext();
  void SendFinish();

  // Period of IDT_WRITE_RESPONSE for a line speed: 10 s when the line moves more than a
  // segment's raw size per second, else 10 s per whole second that 64 KiB take at the speed.
  static std::uint32_t WriteResponsePeriodMs(int baudRate);

  static std::tm CurrentLocalTime();

  // Index of the next segment to send, and so the number of segments acknowledged.
  int CurDataCount() const { return m_nCurDataCount; }
  // Also drops a segment prepared ahead: the transfer has ended or starts again.
  void SetCurDataCount(int count);
  std::uint32_t RetryCount() const { return m_nRetryCount; }
  void ResetRetryCount() { m_nRetryCount = 0; }

  const TxHeader& LastTxHeader() const { return Tx_header; }
  const RxHeader& LastRxHeader() const { return Rx_header; }
  int ReplyResult() const { return m_nReplyResult; }
  const SetupResponse& SetupResponseRecord() const { return m_setupResponse; }
  const TransferStats& Stats() const { return m_stats; }

 private:
  // Validation and the actions of an accepted 's', 'w' or 'f'; false when the setup response
  // carried another mode than the one requested (the upgrade has then been ended).
  bool ParseReply(const std::uint8_t* frame, std::size_t length);
  bool AcceptSetupResponse(const std::uint8_t* body, std::size_t length);
  void AcceptWriteReply();
  // True when the finish is told now; false when the NV rebuild tells it once it waits.
  bool AcceptFinishReply();
  // "FINISH!!!" and the port back to line mode.
  void TellFinish();
  // Finds segment m_nCurDataCount and has it compressed in the spare frame's body, by now or
  // ahead; logs why not.
  bool PrepareSegment();
  // While the current request is on the line: the next segment into the spare frame.
  void PrepareAhead();
  // Compresses the segment `index` of the send window into the spare frame's body; false
  // when the window holds no such segment or compression failed.
  bool CompressSegment(std::uint32_t index, std::uint32_t& rawLength, std::uint32_t& compressedLength);
  // Progress for the dialog: image bytes acknowledged, throughput and time left.
  void PostTransferProgress();

  std::uint8_t* SpareFrame();
  const std::uint8_t* LastFrame() const;
  // The spare frame, `length` bytes long, becomes the last frame and goes on the line.
  void SendAsLastFrame(std::size_t length);
  void StartResponseTimer(std::uint8_t requestCmd);
  void StopResponseTimer(std::uint8_t requestCmd);

  DownloadHost& m_host;
  LocalTimeSource m_localTime;
  TransferOptions m_options;
  SegmentEncoder m_encoder;
  TransferEstimate m_estimate;
  platform::Clock::TimePoint m_setupSentAt{};  // the transfer's first request
  bool m_finishToldNow = false;  // the last finish reply was told at once (no NV rebuild)
  platform::Clock::TimePoint m_lastSentAt{};   // the latest transmission of any request

  int m_nCurDataCount = 0;
  std::uint32_t m_nRetryCount = 0;
  int m_nReplyResult = 0;
  TransferStats m_stats;

  // Two frame buffers of kMaxFrameSize, allocated once: the last frame, kept unchanged for a
  // retransmission, and the spare one the next request is built (or prepared ahead) in. Left
  // unfilled: a request touches only the pages its frame covers.
  std::unique_ptr<std::uint8_t[]> m_frameBuffers;
  std::size_t m_nLastFrameIndex = 0;
  std::size_t m_nLastFrameLength = 0;

  TxHeader Tx_header{};
  RxHeader Rx_header{};
  SetupResponse m_setupResponse;

  // The segment being sent.
  const std::uint8_t* m_pSegmentSource = nullptr;
  std::uint32_t m_nSegmentRawLength = 0;
  std::uint32_t m_nCompressedLength = 0;

  // The segment compressed ahead into the spare frame's body; kNone when there is none.
  static constexpr std::int64_t kNone = -1;
  std::int64_t m_nPreparedIndex = kNone;
  std::uint32_t m_nPreparedRawLength = 0;
  std::uint32_t m_nPreparedCompressedLength = 0;
};

}  // namespace protocol
