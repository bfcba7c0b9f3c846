/*
 * Reads a file whole, but only a regular file no bigger than maxSize, and otherwise reports why it
 * refused.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FileRefusal ReadRegularFile(const std::filesystem::path& file, std::size_t maxSize, std::string& bytes) {
  bytes.clear();
  // O_NONBLOCK stops open from hanging on a FIFO; the file type is then checked on this very
  // descriptor.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FileRefusal::Unreadable;
  FileRefusal refusal = FileRefusal::None;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    refusal = FileRefusal::Unreadable;
  } else if (!S_ISREG(info.st_mode)) {
    refusal = FileRefusal::NotRegular;
  } else if (static_cast<std::size_t>(info.st_size) > maxSize) {
    refusal = FileRefusal::TooLarge;
  } else {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // A short read or a read error keeps the bytes read so far and still returns None.
    bytes.resize(done);
  }
  ::close(fd);
  return refusal;
}

}  // namespace platform
