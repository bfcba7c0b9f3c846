// The serial device on the Win32 comm API: "\\.\COMn" opened without sharing and overlapped,
// so that the event thread's line-event wait, its reads and the worker's writes proceed on
// one handle side by side. Reads ask only for what ClearCommError reports as queued, and a
// total read time-out bounds them (Wine's reads with "return at once" time-outs never return).
#include <windows.h>

#include <mutex>

#include "comm_settings.h"
#include "serial_device_native.h"
#include "win32_error.h"

namespace platform {
namespace {

// Bounds a read of bytes already queued; such a read completes at once.
constexpr DWORD kReadBoundMs = 500;

// An overlapped operation's own event, closed with it.
struct Overlapped {
  OVERLAPPED ov{};
  // Each operation gets its own event, so the event thread's line-event wait and the worker's
  // write on the one handle complete separately.
  Overlapped() { ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() {
    if (ov.hEvent != nullptr) ::CloseHandle(ov.hEvent);
  }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
};

// Ends a pending operation and waits until the system has let go of its OVERLAPPED.
void CancelAndSettle(HANDLE handle, Overlapped& op) {
  ::CancelIoEx(handle, &op.ov);
  // Waiting with TRUE blocks until the cancelled operation has finished, so op may be destroyed
  // right after; the system must be done with the OVERLAPPED before its memory goes.
  DWORD ignored = 0;
  ::GetOverlappedResult(handle, &op.ov, &ignored, TRUE);
}

}  // namespace

SerialDevice::SerialDevice() : native_(std::make_unique<Native>()) {}

SerialDevice::~SerialDevice() { Close(); }

SerialStatus SerialDevice::Open(const std::string& path) {
  // Share mode 0 keeps any other opener off the port while it is held; FILE_FLAG_OVERLAPPED lets
  // reads, writes and the event wait run at once on this handle.
  HANDLE handle = ::CreateFileW(win::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return win::LastError();
  // The exclusive lock waits out all I/O holding the shared lock; reopening closes any earlier
  // handle and replaces it.
  std::unique_lock lock(native_->fdLock);
  if (native_->handle != nullptr) ::CloseHandle(native_->handle);
  native_->handle = handle;
  // Each open starts again with the full line-event mask, EV_DSR included, and no known speed
  // until Configure stores one.
  native_->eventMask.store(win::kLineEvents);
  speed_.store(0);
  return {};
}

SerialStatus SerialDevice::Configure(const LineSettings& settings) {
  std::shared_lock lock(native_->fdLock);
  if (native_->handle == nullptr) return win::FromWin32(ERROR_INVALID_HANDLE);
  // Whatever was queued before this open is not ours.
  ::PurgeComm(native_->handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(native_->handle, &dcb)) return win::LastError();
  if (!win::ApplyLineSettings(dcb, settings)) return win::FromWin32(ERROR_INVALID_PARAMETER);
  if (!::SetCommState(native_->handle, &dcb)) return win::LastError();
  COMMTIMEOUTS timeouts{};
  // Only the total read constant is set, so one read ends after 500 ms at most; Read asks only for
  // queued bytes, so it normally returns at once.
  timeouts.ReadTotalTimeoutConstant = kReadBoundMs;
  if (!::SetCommTimeouts(native_->handle, &timeouts)) return win::LastError();
  ::SetupComm(native_->handle, 1 << 16, 1 << 16);
  // The speed is kept so that Close can judge how long queued output needs to drain.
  speed_.store(settings.speed);
  // DTR held on; a device without modem lines (a pseudo-terminal under Wine) refuses.
  ::EscapeCommFunction(native_->handle, SETDTR);
  return {};
}

SerialStatus SerialDevice::SetSpeed(std::uint32_t speed) {
  std::shared_lock lock(native_->fdLock);
  if (native_->handle == nullptr) return win::FromWin32(ERROR_INVALID_HANDLE);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(native_->handle, &dcb)) return win::LastError();
  // Only the baud rate changes; the rest of the DCB keeps what Configure set.
  dcb.BaudRate = speed;
  if (!::SetCommState(native_->handle, &dcb)) return win::LastError();
  speed_.store(speed);
  return {};
}

// Windows needs no step here, so the call just succeeds.
SerialStatus SerialDevice::SetLowLatency() { return {}; }

void SerialDevice::Close() {
  bool drained = false;
  {
    std::shared_lock lock(native_->fdLock);
    if (native_->handle == nullptr) return;
    // Waiting for output to drain happens under the shared lock, so reads and event waits on other
    // threads go on meanwhile.
    drained = WaitForOutputDrain([this](std::size_t& count) { return native_->CommQueues(nullptr, &count).Ok(); },
                                 speed_.load());
  }
  std::unique_lock lock(native_->fdLock);
  // Checked again because another Close may have closed the handle between the two locks.
  if (native_->handle == nullptr) return;
  // Output that did not leave goes, so that closing does not wait for it; a pending wait of
  // the event thread ends with the mask set to nothing.
  ::PurgeComm(native_->handle, PURGE_RXABORT | PURGE_RXCLEAR | (drained ? 0 : PURGE_TXABORT | PURGE_TXCLEAR));
  ::SetCommMask(native_->handle, 0);
  ::CloseHandle(native_->handle);
  native_->handle = nullptr;
  speed_.store(0);
}

bool SerialDevice::IsOpen() const {
  std::shared_lock lock(native_->fdLock);
  return native_->handle != nullptr;
}

// Every caller already holds fdLock, shared or exclusive. ClearCommError also clears the port's
// pending error flags as part of reading the queues.
SerialStatus SerialDevice::Native::CommQueues(std::size_t* in, std::size_t* out) const {
  if (handle == nullptr) return win::FromWin32(ERROR_INVALID_HANDLE);
  DWORD errors = 0;
  COMSTAT stat{};
  if (!::ClearCommError(handle, &errors, &stat)) return win::LastError();
  if (in != nullptr) *in = stat.cbInQue;
  if (out != nullptr) *out = stat.cbOutQue;
  return {};
}

SerialStatus SerialDevice::QueuedBytes(std::size_t& count) const {
  // Zeroed first, so a closed device or a failure leaves count at 0.
  count = 0;
  std::shared_lock lock(native_->fdLock);
  return native_->CommQueues(&count, nullptr);
}

SerialStatus SerialDevice::QueuedOutput(std::size_t& count) const {
  count = 0;
  std::shared_lock lock(native_->fdLock);
  return native_->CommQueues(nullptr, &count);
}

SerialStatus SerialDevice::Read(std::uint8_t* buffer, std::size_t size, std::size_t& count) const {
  count = 0;
  std::shared_lock lock(native_->fdLock);
  std::size_t queued = 0;
  if (SerialStatus status = native_->CommQueues(&queued, nullptr); !status.Ok()) return status;
  // Asks for the smaller of buffer and queue, capped at MAXDWORD: with 3 bytes queued and a
  // 64-byte buffer, ask is 3. A closed handle has already failed in CommQueues.
  const DWORD ask = static_cast<DWORD>(std::min<std::size_t>({size, queued, MAXDWORD}));
  // Nothing queued is a success with count 0, and the device is not read.
  if (ask == 0) return {};
  Overlapped op;
  DWORD got = 0;
  // ReadFile may finish at once and fill got, or go pending; the pending case blocks until done,
  // within the 500 ms total bound.
  if (!::ReadFile(native_->handle, buffer, ask, &got, &op.ov)) {
    if (::GetLastError() != ERROR_IO_PENDING) return win::LastError();
    if (!::GetOverlappedResult(native_->handle, &op.ov, &got, TRUE)) {
      // Bytes that arrived before the failure are still reported.
      count = got;
      return win::LastError();
    }
  }
  count = got;
  return {};
}

SerialStatus SerialDevice::WriteAll(const std::uint8_t* data, std::size_t size, const WakePipe& abort,
                                    std::size_t& written, int stallMs) const {
  written = 0;
  std::shared_lock lock(native_->fdLock);
  if (native_->handle == nullptr) return win::FromWin32(ERROR_INVALID_HANDLE);
  while (written < size) {
    // The abort is checked before each chunk; bytes already written stay counted in written.
    if (abort.IsSignalled()) return {syserr::kOperationAborted, ECANCELED};
    Overlapped op;
    // Chunks are at most 1 MiB, so 3 MiB goes as three writes, each finished before the next
    // starts.
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - written, 1u << 20));
    DWORD done = 0;
    if (!::WriteFile(native_->handle, data + written, ask, &done, &op.ov)) {
      if (::GetLastError() != ERROR_IO_PENDING) return win::LastError();
      HANDLE waits[2] = {op.ov.hEvent, abort.native_->event};
      // The abort event joins the wait only when it exists; a negative stallMs waits without
      // limit.
      const DWORD ready = ::WaitForMultipleObjects(abort.native_->event != nullptr ? 2 : 1, waits, FALSE,
                                                   stallMs < 0 ? INFINITE : static_cast<DWORD>(stallMs));
      // An abort, a stall time-out or a failed wait cancels the write, and the bytes it got out
      // before the cancel are still counted; a failed wait is reported like an abort.
      if (ready != WAIT_OBJECT_0) {
        CancelAndSettle(native_->handle, op);
        ::GetOverlappedResult(native_->handle, &op.ov, &done, FALSE);
        written += done;
        if (ready == WAIT_TIMEOUT) return {syserr::kOperationAborted, ETIMEDOUT};
        return {syserr::kOperationAborted, ECANCELED};
      }
      if (!::GetOverlappedResult(native_->handle, &op.ov, &done, FALSE)) {
        written += done;
        return win::LastError();
      }
    }
    written += done;
  }
  return {};
}

SerialEvent SerialDevice::WaitEvent(const WakePipe& wake, int timeoutMs) const {
  std::shared_lock lock(native_->fdLock);
  if (native_->handle == nullptr) return {SerialEvent::kFailed, win::FromWin32(ERROR_INVALID_HANDLE)};
  // Tick counts wrap, so every later check uses the signed difference: a deadline of 5 just after
  // a wrap, with now 0xFFFFFFF0, leaves 21 ms.
  const DWORD deadline = timeoutMs < 0 ? INFINITE : ::GetTickCount() + static_cast<DWORD>(timeoutMs);
  for (;;) {
    // The wake is checked at the top of every round, before any wait starts.
    if (wake.IsSignalled()) return {SerialEvent::kWoken, {}};
    // Reloaded each round, because kDropDsrEvents may have narrowed the mask.
    const DWORD mask = native_->eventMask.load();
    win::CommWaitResult result;
    // Bytes that came before the wait raise no event of their own.
    std::size_t queued = 0;
    if (native_->CommQueues(&queued, nullptr).Ok() && queued > 0) return {SerialEvent::kReadable, {}};
    // The mask is set again before every wait, so a dropped EV_DSR takes effect on the next one.
    if (!::SetCommMask(native_->handle, mask)) {
      result.error = ::GetLastError();
    } else {
      Overlapped op;
      if (::WaitCommEvent(native_->handle, &result.events, &op.ov)) {
        result.completed = true;
      } else if (::GetLastError() != ERROR_IO_PENDING) {
        result.error = ::GetLastError();
      } else {
        DWORD wait = INFINITE;
        if (deadline != INFINITE) {
          const DWORD now = ::GetTickCount();
          // A deadline already passed gives a negative signed difference, so the wait only polls
          // with 0.
          wait = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
        }
        HANDLE waits[2] = {op.ov.hEvent, wake.native_->event};
        const DWORD ready = ::WaitForMultipleObjects(2, waits, FALSE, wait);
        if (ready != WAIT_OBJECT_0) {
          // Any outcome other than the comm event cancels the wait and lets it settle before op
          // goes out of scope.
          CancelAndSettle(native_->handle, op);
          if (ready == WAIT_OBJECT_0 + 1) return {SerialEvent::kWoken, {}};
          if (ready == WAIT_TIMEOUT) return {SerialEvent::kTimeout, {}};
          return {SerialEvent::kFailed, win::LastError()};
        }
        DWORD ignored = 0;
        if (::GetOverlappedResult(native_->handle, &op.ov, &ignored, FALSE)) {
          result.completed = true;
        } else {
          result.error = ::GetLastError();
        }
      }
    }
    DWORD errors = 0;
    COMSTAT stat{};
    // The input queue is sampled after every wait, whether it completed or failed, and
    // InterpretCommWait weighs it with the wait's result.
    result.queuesReadable = ::ClearCommError(native_->handle, &errors, &stat) != 0;
    if (result.queuesReadable) {
      result.queuedBytes = stat.cbInQue;
    } else {
      result.queuesError = ::GetLastError();
    }
    switch (win::InterpretCommWait(result, mask)) {
      case win::CommWaitMeaning::kReadable: return {SerialEvent::kReadable, {}};
      // The port's thread samples DSR after every event that is not a time-out.
      case win::CommWaitMeaning::kLineChanged: return {SerialEvent::kWoken, {}};
      // The round is repeated without EV_DSR; the narrowed mask holds for every later wait until
      // the next Open.
      case win::CommWaitMeaning::kDropDsrEvents: native_->eventMask.store(mask & ~EV_DSR); break;
      // A vanished device: reported as the Windows port reports it, access denied.
      case win::CommWaitMeaning::kGone: return {SerialEvent::kGone, {syserr::kAccessDenied, EIO}};
      case win::CommWaitMeaning::kFailed: return {SerialEvent::kFailed, win::FromWin32(result.error)};
      case win::CommWaitMeaning::kRetry: break;
    }
    // A retry that has reached the deadline reports a time-out rather than waiting again.
    if (deadline != INFINITE && static_cast<LONG>(deadline - ::GetTickCount()) <= 0) return {SerialEvent::kTimeout, {}};
  }
}

std::optional<bool> SerialDevice::DsrOn() const {
  std::shared_lock lock(native_->fdLock);
  // A closed device has no answer; otherwise DsrFromModemStatus decides from whether
  // GetCommModemStatus succeeded and what it returned.
  if (native_->handle == nullptr) return std::nullopt;
  DWORD status = 0;
  const bool ok = ::GetCommModemStatus(native_->handle, &status) != 0;
  return win::DsrFromModemStatus(ok, status);
}

}  // namespace platform
