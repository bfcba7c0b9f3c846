#pragma once
// The serial device under the port object: a device opened exclusively, in raw mode, with the
// line settings the engine asks for. On Linux POSIX termios underneath, speeds set with
// termios2 so that 115200 and 460800 (and any other rate) are exact; on Windows the comm API
// with overlapped I/O (src/win/).
//
// Every failure comes back as a SerialStatus that carries both the Windows error number the
// engine reasons about (2 missing device, 5 busy / denied / gone, ...) and an errno value for
// it, so that a log line can name both. On Windows the number is the system's own.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The Windows system error numbers that reach the engine.
namespace syserr {
inline constexpr int kSuccess = 0;
inline constexpr int kInvalidFunction = 1;     // not a terminal device
inline constexpr int kFileNotFound = 2;        // no such device
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;        // busy, not permitted, or gone
inline constexpr int kInvalidHandle = 6;       // the device is not open
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kGenFailure = 31;         // anything else
inline constexpr int kInvalidParameter = 87;   // a line setting the device refuses
inline constexpr int kOperationAborted = 995;  // a wait or write ended by a close or an abort
}  // namespace syserr

// The device path of a port name: "/dev/<name>" on Linux, "\\.\<name>" on Windows (which
// COM10 and above need); a name that is a path already ('/' on Linux, "\\" on Windows)
// stays as it is.
std::string SerialDevicePath(const std::string& portName);
// The name as log texts show it: without the prefix SerialDevicePath adds.
std::string SerialLogName(const std::string& portName);

// The Windows number for an errno value.
int SystemErrorFromErrno(int errnum);
// The C library's text for an errno value ("No such file or directory").
std::string ErrnoText(int errnum);

struct SerialStatus {
  int code = syserr::kSuccess;  // Windows number, 0 on success
  int errnum = 0;               // the errno behind it, 0 when none

  bool Ok() const { return code == syserr::kSuccess; }
  static SerialStatus FromErrno(int errnum) { return {SystemErrorFromErrno(errnum), errnum}; }
};

// How the line is paced: the handset's RTS/CTS handshake, or not at all by the line (a USB
// modem's transfers are paced by the USB link itself). Never XON/XOFF: the bytes are binary.
enum class FlowControl { RtsCts, None };

struct LineSettings {
  std::uint32_t speed = 115200;  // bits per second, exact
  int byteSize = 8;              // 5..8
  std::string parity = "NONE";   // "NONE", "EVEN" or "ODD"; any other text leaves parity as it is
  int stopBits = 1;              // 1 or 2; any other value leaves the stop bits as they are
  FlowControl flow = FlowControl::RtsCts;
};

// Who may open a device node: for the plain-words hint when an open is refused.
struct DeviceAccess {
  bool exists = false;
  std::string owner;
  std::string group;
  unsigned mode = 0;  // permission bits
};
DeviceAccess DescribeDeviceAccess(const std::string& path);

// A pipe (on Windows a manual-reset event) that wakes a thread waiting in the device's waits.
// Signalled stays signalled until Clear.
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  SerialStatus Create();
  void Signal() const;
  void Clear() const;
  bool IsSignalled() const;

 private:
  friend class SerialDevice;  // waits on it
  struct Native;              // the system's pipe or event
  std::unique_ptr<Native> native_;
};

// What a wait on the device saw.
struct SerialEvent {
  enum Kind {
    kWoken,     // the wake pipe was signalled
    kReadable,  // bytes are queued
    kGone,      // the device hung up or reports an error (unplugged, peer closed)
    kTimeout,   // nothing within the time asked for
    kFailed,    // the wait itself failed; status says why
  };
  Kind kind = kTimeout;
  SerialStatus status;
};

// Waits for the bytes queued for sending to leave the device: asks `queued` how many are
// left, pausing through the clock between questions, until none are, the question fails (a
// hung-up device: no wait at all), or the time those first found need at `speed` bits per
// second (10 bits a byte, a speed of 0 counts as unknown) plus a margin has passed, never
// longer than kOutputDrainCap so that a close stays within the port's own close bound.
// True when the queue emptied.
inline constexpr std::chrono::milliseconds kOutputDrainMargin{100};
inline constexpr std::chrono::milliseconds kOutputDrainCap{1500};
bool WaitForOutputDrain(const std::function<bool(std::size_t& count)>& queued, std::uint32_t speed);

// One open device. Any thread may call any member; Close may race with the others, which
// then fail with kInvalidHandle instead of touching a closed (or reused) descriptor.
class SerialDevice {
 public:
  SerialDevice();
  ~SerialDevice();  // closes
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Opens read/write, non-blocking, without becoming the controlling terminal, and takes the
  // device exclusively (on Windows no sharing, overlapped). On Linux: an advisory lock, which
  // binds a privileged opener too, and TIOCEXCL. A device another program holds is refused at
  // once (kAccessDenied with EBUSY, as Windows refuses a port in use) and noted for
  // HeldPorts; one that this process still holds on a descriptor being closed elsewhere is
  // waited for, a little longer than the port's close takes at most.
  SerialStatus Open(const std::string& path);
  // Discards what is queued in both directions, sets raw mode with the given settings and
  // flow control (no XON/XOFF), reads that return at once with what is queued, and raises DTR
  // (where the device has modem lines).
  SerialStatus Configure(const LineSettings& settings);
  // Changes only the speed.
  SerialStatus SetSpeed(std::uint32_t speed);
  // Asks the driver to hand received bytes on at once instead of holding a short packet for
  // its latency timer (Linux: ASYNC_LOW_LATENCY, which the FTDI driver turns into a 1 ms
  // timer; Close restores the flags found). A device without a serial driver (a
  // pseudo-terminal) refuses with ENOTTY. On Windows the timer is a setting of the driver
  // itself: nothing is asked.
  SerialStatus SetLowLatency();

  // Lets what is queued for sending leave (WaitForOutputDrain, at the speed last set), discards
  // what was received and not read, releases exclusivity and closes. Output that could not
  // leave within the bound is discarded too, so that the close itself does not wait for it.
  // A hung-up device closes at once. Harmless when closed.
  void Close();
  bool IsOpen() const;

  // Bytes queued for reading, or a failure.
  SerialStatus QueuedBytes(std::size_t& count) const;
  // Reads at most `size` bytes without waiting; `count` is what was read (0 if none).
  SerialStatus Read(std::uint8_t* buffer, std::size_t size, std::size_t& count) const;
  // Writes all of `data` unless `abort` is signalled or the device fails first; `written` is
  // what went out. Waits for room as long as it takes, or with `stallMs` >= 0 at most that
  // long at a time without progress (then kOperationAborted with ETIMEDOUT).
  SerialStatus WriteAll(const std::uint8_t* data, std::size_t size, const WakePipe& abort,
                        std::size_t& written, int stallMs = -1) const;
  // Bytes written and not yet taken by the device, or a failure.
  SerialStatus QueuedOutput(std::size_t& count) const;

  // Waits for received bytes, a hang-up or `wake`; `timeoutMs` < 0 waits without limit.
  SerialEvent WaitEvent(const WakePipe& wake, int timeoutMs) const;

  // The DSR line, or nothing when the device has no modem lines (a pseudo-terminal).
  std::optional<bool> DsrOn() const;

 private:
  struct Native;  // the system's handle of the open device, with the lock its calls share
  std::unique_ptr<Native> native_;
  std::atomic<std::uint32_t> speed_{0};  // bits per second last set, 0 before any
};

}  // namespace platform
