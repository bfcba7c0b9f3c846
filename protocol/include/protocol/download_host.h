#pragma once
// What the segment transfer needs from the upgrade worker that runs it. The worker implements
// this; every call comes on the worker's thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/log_sink.h"

namespace protocol {

// The part of the image that is sent: start and 64-bit length.
struct SendWindow {
  const std::uint8_t* data = nullptr;
  std::uint64_t length = 0;
};

class DownloadHost : public platform::LogSink {
 public:
  // --- serial port ---
  // The port's Write: returns at once. The bytes live in the transfer and stay unchanged until
  // two further requests have been built, so a frame is never rewritten while its own write or
  // a retransmission of it may still be on the way.
  virtual void WritePort(const std::uint8_t* data, std::size_t length) = 0;
  // Receive mode back to text lines (after the finish reply).
  virtual void SwitchPortToLineMode() = 0;
  // Hand-over to the NV rebuild after the handset's reboot: m_nBaudRate = 115200,
  // m_bNvRebuild = 1, m_bPortFixed = 1, then Open m_strPortName at 115200, 8 data bits,
  // parity "NONE", 1 stop bit.
  virtual void ReopenPortForNvRebuild() = 0;

  // --- the worker window's timers, logged by the worker ("%s timer set\n" / "%s timer kill\n") ---
  virtual void SetTimer(std::uint32_t id, std::uint32_t periodMs) = 0;
  virtual void KillTimer(std::uint32_t id) = 0;

  // --- the dialog and the end of an upgrade ---
  virtual void PostToDialog(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
  virtual void Disconnect(int reason) = 0;
  virtual void RemoveCloseFromSystemMenu() = 0;
  virtual void RestoreSystemMenu() = 0;

  // --- worker members the transfer reads ---
  virtual int BaudRate() const = 0;                // m_nBaudRate
  virtual int SetupMode() const = 0;               // m_nSetupMode
  virtual std::uint32_t TotalSegments() const = 0;  // m_nTotalSegments
  virtual bool SegmentDump() const = 0;            // m_bSegmentDump
  virtual bool NvDiffer() const = 0;               // m_bNvDiffer
  virtual bool HandsetBspValid() const = 0;        // `valid` of the handset's BSP record
  virtual SendWindow GetSendWindow() const = 0;
  // The image's stack version text; its first 16 bytes go into the finish request.
  virtual std::string ImageStackVersion() const = 0;
};

}  // namespace protocol
