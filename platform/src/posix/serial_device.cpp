#include "platform/serial_device.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/access_refusals.h"
#include "platform/clock.h"
#include "platform/port_holder.h"

#include "device_locks.h"
#include "serial_device_native.h"
#include "serial_device_termios2.h"

namespace platform {
namespace {

int PollRetrying(struct pollfd* fds, nfds_t count, int timeoutMs) {
  for (;;) {
    int n = poll(fds, count, timeoutMs);
    if (n >= 0 || errno != EINTR) return n;
  }
}

constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;

// A device this process still holds on another descriptor is being closed there (the port
// closes on a thread of its own, within 2 s): its release is waited for in pauses, a little
// longer than that close takes at most.
constexpr std::chrono::milliseconds kOwnReleasePause{20};
constexpr int kOwnReleasePauses = 125;

// Opens `path`, takes its lock and then TIOCEXCL (in that order: a device another program
// holds is left without a flag of ours). A device another descriptor holds is refused as busy,
// as Windows refuses a port in use; `heldHere` tells when that descriptor is this process's.
SerialStatus OpenExclusive(const std::string& path, int& fd, bool& heldHere) {
  heldHere = false;
  fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == EACCES || err == EPERM) NoteAccessRefused(path);
    // An unprivileged opener meets the holder's TIOCEXCL before any lock.
    if (err == EBUSY) heldHere = device_locks::HeldHere(path);
    return SerialStatus::FromErrno(err);
  }
  switch (device_locks::Take(fd)) {
    case device_locks::Outcome::kTaken: break;
    case device_locks::Outcome::kHeldHere: heldHere = true; [[fallthrough]];
    case device_locks::Outcome::kHeldElsewhere:
      close(fd);
      fd = -1;
      return {syserr::kAccessDenied, EBUSY};
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    const int err = errno;
    device_locks::CloseLocked(fd);
    fd = -1;
    return SerialStatus::FromErrno(err);
  }
  return {};
}

}  // namespace

SerialDevice::SerialDevice() : native_(std::make_unique<Native>()) {}

SerialDevice::~SerialDevice() { Close(); }

SerialStatus SerialDevice::Open(const std::string& path) {
  int fd = -1;
  SerialStatus status;
  for (int pause = 0;; ++pause) {
    bool heldHere = false;
    status = OpenExclusive(path, fd, heldHere);
    if (!heldHere || pause == kOwnReleasePauses) break;
    Clock::Sleep(kOwnReleasePause);
  }
  if (!status.Ok()) {
    if (status.errnum == EBUSY) NotePortHeld(path);
    return status;
  }
  std::unique_lock lock(native_->fdLock);
  if (native_->fd >= 0) {
    ioctl(native_->fd, TIOCNXCL);
    native_->RestoreSerialFlags();
    device_locks::CloseLocked(native_->fd);
  }
  native_->fd = fd;
  speed_.store(0);
  return {};
}

SerialStatus SerialDevice::Configure(const LineSettings& settings) {
  std::shared_lock lock(native_->fdLock);
  if (native_->fd < 0) return {syserr::kInvalidHandle, EBADF};
  // Whatever was queued before this open (a pseudo-terminal keeps it) is not ours.
  tcflush(native_->fd, TCIOFLUSH);
  if (int err = termios2::ApplyLineSettings(native_->fd, settings)) return SerialStatus::FromErrno(err);
  speed_.store(settings.speed);
  // DTR held on; a device without modem lines (a pseudo-terminal) refuses, which is fine.
  int dtr = TIOCM_DTR;
  ioctl(native_->fd, TIOCMBIS, &dtr);
  return {};
}

SerialStatus SerialDevice::SetSpeed(std::uint32_t speed) {
  std::shared_lock lock(native_->fdLock);
  if (native_->fd < 0) return {syserr::kInvalidHandle, EBADF};
  if (int err = termios2::ApplySpeed(native_->fd, speed)) return SerialStatus::FromErrno(err);
  speed_.store(speed);
  return {};
}

SerialStatus SerialDevice::SetLowLatency() {
  std::unique_lock lock(native_->fdLock);
  if (native_->fd < 0) return {syserr::kInvalidHandle, EBADF};
  serial_struct serial{};
  if (ioctl(native_->fd, TIOCGSERIAL, &serial) != 0) return SerialStatus::FromErrno(errno);
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) return {};
  const int found = serial.flags;
  serial.flags |= ASYNC_LOW_LATENCY;
  if (ioctl(native_->fd, TIOCSSERIAL, &serial) != 0) return SerialStatus::FromErrno(errno);
  native_->serialFlagsToRestore = found;
  return {};
}

void SerialDevice::Close() {
  bool drained = false;
  {
    // Shared while draining: a reader or a wait on another thread is not held up by it.
    std::shared_lock lock(native_->fdLock);
    if (native_->fd < 0) return;
    const int fd = native_->fd;
    drained = WaitForOutputDrain(
        [fd](std::size_t& count) {
          int queued = 0;
          if (ioctl(fd, TIOCOUTQ, &queued) != 0) return false;  // EIO once hung up
          count = queued > 0 ? static_cast<std::size_t>(queued) : 0;
          return true;
        },
        speed_.load());
  }
  std::unique_lock lock(native_->fdLock);
  if (native_->fd < 0) return;
  // A pseudo-terminal keeps the exclusive flag after its holder has gone: drop it first.
  ioctl(native_->fd, TIOCNXCL);
  native_->RestoreSerialFlags();
  // Output still queued now would make close() itself wait for it (up to the driver's
  // closing wait, seconds): it goes. Input nobody will read goes in any case.
  tcflush(native_->fd, drained ? TCIFLUSH : TCIOFLUSH);
  device_locks::CloseLocked(native_->fd);
  native_->fd = -1;
  speed_.store(0);
}

bool SerialDevice::IsOpen() const {
  std::shared_lock lock(native_->fdLock);
  return native_->fd >= 0;
}

void SerialDevice::Native::RestoreSerialFlags() {
  if (!serialFlagsToRestore) return;
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) == 0) {
    serial.flags = *serialFlagsToRestore;
    ioctl(fd, TIOCSSERIAL, &serial);
  }
  serialFlagsToRestore.reset();
}

SerialStatus SerialDevice::Native::Queued(unsigned long request, std::size_t& count) const {
  count = 0;
  std::shared_lock lock(fdLock);
  if (fd < 0) return {syserr::kInvalidHandle, EBADF};
  int queued = 0;
  if (ioctl(fd, request, &queued) != 0) return SerialStatus::FromErrno(errno);
  count = queued > 0 ? static_cast<std::size_t>(queued) : 0;
  return {};
}

SerialStatus SerialDevice::QueuedBytes(std::size_t& count) const { return native_->Queued(FIONREAD, count); }

SerialStatus SerialDevice::QueuedOutput(std::size_t& count) const { return native_->Queued(TIOCOUTQ, count); }

SerialStatus SerialDevice::Read(std::uint8_t* buffer, std::size_t size, std::size_t& count) const {
  count = 0;
  std::shared_lock lock(native_->fdLock);
  if (native_->fd < 0) return {syserr::kInvalidHandle, EBADF};
  for (;;) {
    ssize_t n = read(native_->fd, buffer, size);
    if (n >= 0) {
      count = static_cast<std::size_t>(n);
      return {};
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return {};
    return SerialStatus::FromErrno(errno);
  }
}

SerialStatus SerialDevice::WriteAll(const std::uint8_t* data, std::size_t size, const WakePipe& abort,
                                    std::size_t& written, int stallMs) const {
  written = 0;
  while (written < size) {
    int fd;
    {
      std::shared_lock lock(native_->fdLock);
      if (native_->fd < 0) return {syserr::kInvalidHandle, EBADF};
      fd = native_->fd;
      ssize_t n = write(fd, data + written, size - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return SerialStatus::FromErrno(errno);
    }
    // No room: wait for it, or for the abort. The descriptor may be closed meanwhile; the
    // closer signals the abort first, and the next write attempt sees the close.
    struct pollfd fds[2] = {{abort.native_->fds[0], POLLIN, 0}, {fd, POLLOUT, 0}};
    const int ready = PollRetrying(fds, 2, stallMs);
    if (ready < 0) return SerialStatus::FromErrno(errno);
    if (ready == 0) return {syserr::kOperationAborted, ETIMEDOUT};
    if (fds[0].revents & POLLIN) return {syserr::kOperationAborted, ECANCELED};
    if (fds[1].revents & kHangUp) return {syserr::kAccessDenied, EIO};
  }
  return {};
}

SerialEvent SerialDevice::WaitEvent(const WakePipe& wake, int timeoutMs) const {
  int fd;
  {
    std::shared_lock lock(native_->fdLock);
    if (native_->fd < 0) return {SerialEvent::kFailed, {syserr::kInvalidHandle, EBADF}};
    fd = native_->fd;
  }
  // Waiting on a descriptor that a racing Close has released only gives a spurious wake:
  // the closer signals `wake` first, and every later I/O call checks the descriptor again.
  struct pollfd fds[2] = {{wake.native_->fds[0], POLLIN, 0}, {fd, POLLIN, 0}};
  int n = PollRetrying(fds, 2, timeoutMs);
  if (n < 0) return {SerialEvent::kFailed, SerialStatus::FromErrno(errno)};
  if (fds[0].revents & POLLIN) return {SerialEvent::kWoken, {}};
  if (fds[1].revents & kHangUp) return {SerialEvent::kGone, {syserr::kAccessDenied, EIO}};
  if (fds[1].revents & POLLIN) return {SerialEvent::kReadable, {}};
  return {SerialEvent::kTimeout, {}};
}

std::optional<bool> SerialDevice::DsrOn() const {
  std::shared_lock lock(native_->fdLock);
  if (native_->fd < 0) return std::nullopt;
  int status = 0;
  if (ioctl(native_->fd, TIOCMGET, &status) != 0) return std::nullopt;
  return (status & TIOCM_DSR) != 0;
}

}  // namespace platform
