#include "platform/append_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace platform {

struct AppendFile::Native {
  std::FILE* file = nullptr;  // written to only through its descriptor, one write a line
  int fd = -1;

  void Close() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    fd = -1;
  }
};

AppendFile::AppendFile() : native_(std::make_unique<Native>()) {}

AppendFile::~AppendFile() { native_->Close(); }

bool AppendFile::Open(const std::string& path, std::string& error, const std::string& what) {
  native_->Close();
  // The rule of every file we append to outside our own folders: a regular file of this
  // user's, in a folder no one else may replace it in, never through a link, never waited on;
  // opened with O_APPEND, so that each write lands whole at the end, whoever else appends.
  AppendRefusal refusal = AppendRefusal::None;
  std::string reason;
  native_->file = OpenOwnFileToAppend(path, refusal, reason);
  if (native_->file == nullptr) {
    error = AppendRefusalText(refusal, reason, what);
    return false;
  }
  native_->fd = ::fileno(native_->file);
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
