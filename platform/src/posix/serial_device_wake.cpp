#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/serial_device.h"

namespace platform {

WakePipe::~WakePipe() {
  for (int fd : fds_)
    if (fd >= 0) close(fd);
}

SerialStatus WakePipe::Create() {
  if (fds_[0] >= 0) return {};
  if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
    fds_[0] = fds_[1] = -1;
    return SerialStatus::FromErrno(errno);
  }
  return {};
}

void WakePipe::Signal() const {
  if (fds_[1] < 0) return;
  const char byte = 1;
  // A full pipe is signalled already.
  [[maybe_unused]] ssize_t ignored = write(fds_[1], &byte, 1);
}

void WakePipe::Clear() const {
  if (fds_[0] < 0) return;
  char buffer[64];
  while (read(fds_[0], buffer, sizeof buffer) > 0) {
  }
}

bool WakePipe::IsSignalled() const {
  if (fds_[0] < 0) return false;
  struct pollfd p {fds_[0], POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

}  // namespace platform
