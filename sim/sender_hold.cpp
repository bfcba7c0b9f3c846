/*
 * Keeps one descriptor of its own on the slave and switches its output with tcflow: engage opens
 * it and stops output, let_go and stop toggle it, and release resumes output and closes the
 * descriptor.
 */
#include "sender_hold.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace vzsim {

// Any earlier hold is released first, so a failed engage leaves the hold disengaged.
bool SenderHold::engage(const std::string& slave_path) {
  release();
  const int fd = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (tcflow(fd, TCOOFF) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void SenderHold::let_go() const {
  if (fd_ >= 0) tcflow(fd_, TCOON);
}

void SenderHold::stop() const {
  if (fd_ >= 0) tcflow(fd_, TCOOFF);
}

void SenderHold::flush_input() const {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

void SenderHold::release() {
  if (fd_ < 0) return;
  tcflow(fd_, TCOON);
  close(fd_);
  fd_ = -1;
}

}  // namespace vzsim
