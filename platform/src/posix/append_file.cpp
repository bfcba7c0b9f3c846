#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

struct AppendFile::Native {
  int fd = -1;
};

AppendFile::AppendFile() : native_(std::make_unique<Native>()) {}

AppendFile::~AppendFile() {
  if (native_->fd >= 0) ::close(native_->fd);
}

bool AppendFile::Open(const std::string& path, std::string& error) {
  if (native_->fd >= 0) ::close(native_->fd);
  // O_APPEND: each write lands whole at the end, whoever else appends. O_NOFOLLOW refuses a
  // link; O_NONBLOCK refuses a FIFO that nobody reads instead of waiting for a reader.
  native_->fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (native_->fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool AppendFile::Append(std::string_view line) {
  if (native_->fd < 0) return false;
  for (;;) {
    const ssize_t n = ::write(native_->fd, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(line.size());
  }
}

}  // namespace platform
