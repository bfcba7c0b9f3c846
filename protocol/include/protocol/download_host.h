#pragma once
// What the segment transfer needs from the upgrade worker that runs it. The worker implements
// this; every call comes on the worker's thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/log_sink.h"
#include "res/messages.h"

namespace protocol {

// The part of the image that is sent: start and 64-bit length.
struct SendWindow {
  const std::uint8_t* data = nullptr;
  std::uint64_t length = 0;
};

class DownloadHost : public platform::LogSink {
 public:
  // --- serial port ---
  // The port's Write: takes its copy of the bytes and returns at once (the transfer builds the
  // next request in another buffer and may reuse this one after the next send).
  virtual void WritePort(const std::uint8_t* data, std::size_t length) = 0;
  // Receive mode back to text lines (after the finish reply).
  virtual void SwitchPortToLineMode() = 0;
  // Hand-over to the NV rebuild (the finish reply came and the NV versions differ, the port
  // has been disconnected): after a 30 s pause for the handset's reboot, m_nBaudRate = 115200,
  // m_bNvRebuild = 1, m_bPortFixed = 1, Open m_strPortName at 115200, 8 data bits, parity
  // "NONE", 1 stop bit, and after a further 1 s IDT_WAIT_NVREBUILD_OK armed for 1000 ms,
  // then `waiting` is called (the finish is logged there, after the timer's line). Returns at
  // once: the worker goes on handling messages through the pauses, and an attempt that ends
  // meanwhile never calls `waiting`.
  virtual void StartNvRebuild(std::function<void()> waiting) = 0;
  // How long the upgrade still waits after the finish reply: the NV rebuild's reboot wait and
  // reopen pauses when the NV versions differ, else nothing. For the time left.
  virtual platform::Clock::Duration WaitAfterFinish() const = 0;

  // --- the worker window's timers, logged by the worker ("%s timer set\n" / "%s timer kill\n") ---
  virtual void SetTimer(std::uint32_t id, std::uint32_t periodMs) = 0;
  virtual void KillTimer(std::uint32_t id) = 0;

  // --- the dialog and the end of an upgrade ---
  template <class M>
    requires(!M::kSent)
  void PostToDialog(const M& message) {
    PostWire(message.Encode());
  }
  virtual void PostWire(const msg::Wire& message) = 0;
  // The upgrade has completed: the dialog gets WM_USER_END with `text`, and the attempt ends
  // as completed.
  virtual void Completed(res::TextId text) = 0;
  // Ends the upgrade and gives the dialog its buttons back; DisconnectShowing also shows
  // `text` in a box.
  virtual void Disconnect() = 0;
  virtual void DisconnectShowing(res::TextId text) = 0;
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
