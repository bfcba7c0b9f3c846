#include "protocol/segment_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace protocol {
namespace {

std::string DumpName(const char* format, int segment, const std::tm& t) {
  char name[50];  // the longest name is 43 characters with a five-digit segment number
  std::snprintf(name, sizeof name, format, segment, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return name;
}

// A new file of our own (0600). The names are predictable, so nothing already there is written
// through: a regular file of ours is replaced, anything else (a link, another user's file)
// is left alone and the dump skipped.
int CreateOwnFile(const std::string& name) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(name.c_str(), kFlags, 0600);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return -1;
  if (::unlink(name.c_str()) != 0) return -1;
  return ::open(name.c_str(), kFlags, 0600);
}

void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t length) {
  const int fd = CreateOwnFile(name);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

std::string CompressedDumpName(int segment, const std::tm& local) {
  return DumpName("./%04d_comp_ReceivedData_%02d%02d%02d-%02d%02d%02d", segment, local);
}

std::string RawDumpName(int segment, const std::tm& local) {
  return DumpName("./%04d_raw_ReceivedData__%02d%02d%02d-%02d%02d%02d", segment, local);
}

void DumpSegment(int segment, const std::tm& local, const std::uint8_t* compressed, std::size_t compressedLength,
                 const std::uint8_t* raw, std::size_t rawLength) {
  WriteFile(CompressedDumpName(segment, local), compressed, compressedLength);
  WriteFile(RawDumpName(segment, local), raw, rawLength);
}

}  // namespace protocol
