#include "pty_device.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vzsim {

PtyDevice::~PtyDevice() {
  if (master_ >= 0) close(master_);
}

bool PtyDevice::attach(std::string& error) {
  int master = -1, slave = -1;
  char name[128] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    error = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  // A raw line until the program sets its own; what it sets survives its close and reopen
  // while the master stays open.
  termios tio{};
  if (tcgetattr(slave, &tio) == 0) {
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(slave, TCSANOW, &tio);
  }
  // Slaves are created 0600 for their creator: run as root, let a non-root product open it.
  if (geteuid() == 0) fchmod(slave, 0666);
  close(slave);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  master_ = master;
  slave_path_ = name;
  slave_open_ = false;
  return true;
}

bool PtyDevice::publish(const std::string& link_path, std::string& error) {
  const std::string temp = link_path + ".new." + std::to_string(getpid());
  unlink(temp.c_str());
  if (symlink(slave_path_.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), link_path.c_str()) != 0) {
    error = "publish " + link_path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    close(master_);
    master_ = -1;
    return false;
  }
  return true;
}

void PtyDevice::detach(const std::string& link_path) {
  // Only remove the link while it still points at this pseudo-terminal.
  char target[256] = {};
  ssize_t n = readlink(link_path.c_str(), target, sizeof target - 1);
  if (n > 0 && slave_path_ == std::string(target, static_cast<size_t>(n))) unlink(link_path.c_str());
  if (master_ >= 0) close(master_);
  master_ = -1;
  slave_open_ = false;
}

bool PtyDevice::poll_slave_open() {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  // With no slave open the master reports POLLHUP, and keeps reporting it.
  bool open_now = poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
  if (slave_open_ && !open_now) flush_stale_input();
  slave_open_ = open_now;
  return open_now;
}

void PtyDevice::flush_stale_input() {
  int fd = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;  // someone holds it exclusively: then it is in use, not stale
  tcflush(fd, TCIFLUSH);
  close(fd);
}

ssize_t PtyDevice::read_some(unsigned char* buffer, size_t size) {
  if (master_ < 0) {
    errno = EBADF;
    return -1;
  }
  return read(master_, buffer, size);
}

ssize_t PtyDevice::write_some(const unsigned char* data, size_t size) {
  if (master_ < 0) {
    errno = EBADF;
    return -1;
  }
  return write(master_, data, size);
}

}  // namespace vzsim
