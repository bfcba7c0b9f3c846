#pragma once
// CCom: the serial port to the handset. Everything that arrives goes into a 300,000-byte
// receive ring and is announced to the owner window with WM_PORT_NOTIFY; the worker takes
// complete lines (ReadLine) or download frames (ReadFrame) out on its own thread.
//
// Threads: an event thread per Open (it opens and configures the device, reports the result
// as WM_PORT_OPEN_CONTROL, then drains received bytes into the ring and reports line events);
// a writer thread per Write; a close thread per Close, waited for at most 2000 ms. Only the
// ring is shared with the worker, under the ring lock.
//
// Every operation is called on the worker's thread. The event thread posts
// WM_PORT_NOTIFY(event code, value) and sends its failure texts to the owner window as
// msg::LogText lines in red.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/receive_ring.h"
#include "platform/message_window.h"

namespace devlink::detail {
struct PortCore;
class PortSession;
struct WriteJob;
}  // namespace devlink::detail

class CCom {
 public:
  // Receive mode: which extractor the worker uses.
  static constexpr int kLineMode = 0;
  static constexpr int kFrameMode = 1;
  static constexpr std::int64_t kRingSize = devlink::ReceiveRing::kSize;
  // The size every ReadLine / ReadFrame destination must have.
  static constexpr std::size_t kExtractBufferSize = devlink::ReceiveRing::kExtractBufferSize;
  // How long a Write waits for the write before it, and WaitForWrite for the latest one.
  static constexpr std::chrono::milliseconds kWriteBound{2000};

  CCom();
  // Ends a pending write, stops the event thread (no further deliveries) and closes the port.
  ~CCom();
  CCom(const CCom&) = delete;
  CCom& operator=(const CCom&) = delete;

  // Where notifications and log lines go: the worker's window. Taken by the next Open.
  void SetOwnerWindow(platform::WindowHandle owner) { m_owner = std::move(owner); }
  // Where the cable-lost warning and error boxes go: the GUI side's window.
  void SetWarningWindow(platform::WindowHandle warning) { m_warning = std::move(warning); }

  // Stores the settings and starts the event thread, which opens and configures the device;
  // the outcome arrives as WM_PORT_OPEN_CONTROL (0, or the system error code). A name that
  // begins with '/' is the device path itself, any other gets "/dev/". False only when the
  // event thread could not be started (WM_PORT_OPEN_CONTROL reports that failure too).
  bool Open(const std::string& portName, std::uint32_t speed, int byteSize, const std::string& parity,
            int stopBits);
  // Closes the device on a close thread, waited for at most 2000 ms, then ResetState. Bytes
  // that a finished Write left in the device's output queue go out first (for as long as the
  // line needs for them, within that bound); received bytes not yet read are discarded. A
  // hung-up device closes at once. A wait of the event thread that the close interrupts is
  // reported as WM_PORT_COMM_ERROR first.
  // False only when the close thread could not be started.
  bool Close();
  // Changes the speed of the open device in place; one retry after 500 ms; after a second
  // failure the port is closed, the failure logged, and the result is false.
  bool PortModifyBaudrate(std::uint32_t speed);

  // Starts a writer thread that sends a copy of the bytes, and returns. A write still
  // pending is waited for first, at most kWriteBound, and then ended. False when the
  // port is not open or no thread could start.
  bool Write(const void* data, std::size_t length);
  // Ends a pending write and waits until its writer thread has ended.
  void AbortWrite();
  // Waits until the latest write has ended, at most kWriteBound, and then ends it (a line
  // held by flow control); true when all of its bytes went out.
  bool WaitForWrite();

  // Complete lines and frames out of the receive ring; `dest` holds kExtractBufferSize bytes.
  // ReadLine: the line's length, 0 for an empty ring, -1 for no complete line or an overrun.
  int ReadLine(std::uint8_t* dest);
  // ReadFrame: the frame's length (Body + 19, without the first SYN), 0 while none is
  // complete, -1 for an overrun.
  int ReadFrame(std::uint8_t* dest);

  // Back to the closed state: no device, empty ring, line mode, line feed as terminator.
  void ResetState();
  // Asks the GUI side for the cable-lost warning box; does not wait for it.
  void ShowCableLostWarning();
  // The event thread of the current port delivers nothing more (after a cable loss); the
  // device stays open until Close.
  void StopEvents();

  bool IsOpen() const;
  int ReceiveMode() const { return m_nReceiveMode; }
  void SetReceiveMode(int mode) { m_nReceiveMode = mode; }
  const std::string& PortName() const { return m_strPortName; }
  std::uint32_t BaudRate() const { return m_dwBaudRate; }

 private:
  // Ends the pending write once it has ended by itself or kWriteBound has passed.
  void EndPendingWrite();

  struct EventThread {
    std::thread thread;
    std::shared_ptr<devlink::detail::PortSession> session;
  };

  void Log(const std::string& text) const;
  void JoinFinishedEventThreads();

  std::string m_strPortName;
  std::uint32_t m_dwBaudRate = 0;
  int m_nByteSize = 8;
  std::string m_strParity = "NONE";
  int m_nStopBits = 1;
  int m_nReceiveMode = kLineMode;
  platform::WindowHandle m_owner;
  platform::WindowHandle m_warning;

  std::shared_ptr<devlink::detail::PortCore> m_core;  // the device, the current session, the ring
  std::vector<EventThread> m_eventThreads;
  std::thread m_writerThread;
  std::shared_ptr<devlink::detail::WriteJob> m_writeJob;
};
