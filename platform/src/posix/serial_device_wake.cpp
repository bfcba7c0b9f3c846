/*
 * A nonblocking pipe serves as a wake-up flag: Signal writes a byte, pollers see the read end
 * readable, and Clear drains it. The other calls have no effect until Create has made the pipe.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "serial_device_native.h"

namespace platform {

WakePipe::WakePipe() : native_(std::make_unique<Native>()) {}

WakePipe::~WakePipe() {
  for (int fd : native_->fds)
    if (fd >= 0) close(fd);
}

SerialStatus WakePipe::Create() {
  // Calling Create again keeps the existing pipe.
  if (native_->fds[0] >= 0) return {};
  if (pipe2(native_->fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    native_->fds[0] = native_->fds[1] = -1;
    return SerialStatus::FromErrno(errno);
  }
  return {};
}

void WakePipe::Signal() const {
  if (native_->fds[1] < 0) return;
  const char byte = 1;
  // A full pipe is signalled already.
  [[maybe_unused]] ssize_t ignored = write(native_->fds[1], &byte, 1);
}

void WakePipe::Clear() const {
  if (native_->fds[0] < 0) return;
  char buffer[64];
  // The read end is nonblocking, so the loop stops once the pipe is empty.
  while (read(native_->fds[0], buffer, sizeof buffer) > 0) {
  }
}

bool WakePipe::IsSignalled() const {
  if (native_->fds[0] < 0) return false;
  struct pollfd p {native_->fds[0], POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

}  // namespace platform
