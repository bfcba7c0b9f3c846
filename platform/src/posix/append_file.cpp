#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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

bool AppendFile::Append(std::string_view line, std::string& error) {
  if (native_->fd < 0) {
    error = "the file is not open";
    return false;
  }
  ssize_t n;
  while ((n = ::write(native_->fd, line.data(), line.size())) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(line.size())) return true;
  if (n < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Part of the line went in. The rest is tried once more: it completes the line, or says
  // why it cannot (a full disk). Then, where nobody has appended after it, the part is taken
  // back; a regular file's offset is the end of the last write.
  std::size_t written = static_cast<std::size_t>(n);
  ssize_t more;
  while ((more = ::write(native_->fd, line.data() + written, line.size() - written)) < 0 && errno == EINTR) {
  }
  if (more > 0) written += static_cast<std::size_t>(more);
  if (written == line.size()) return true;
  error = std::string("the file took ") + std::to_string(written) + " of the line's " + std::to_string(line.size()) +
          " bytes" + (more < 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string());
  struct stat st {};
  const off_t end = ::lseek(native_->fd, 0, SEEK_CUR);
  if (end >= static_cast<off_t>(written) && ::fstat(native_->fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size == end && ::ftruncate(native_->fd, end - static_cast<off_t>(written)) == 0) {
    error += "; the part written was taken back";
  }
  return false;
}

}  // namespace platform
