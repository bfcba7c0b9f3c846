#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Deletes the entries of the open folder `fd`, taking ownership of it. Every step works
// relative to the open handle and never follows a link.
void DeleteEntries(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) break;
    if (S_ISDIR(info.st_mode)) {
      const int child = ::openat(fd, name.c_str(), kOpenFolder);
      if (child >= 0) DeleteEntries(child);
      ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
      break;  // a file that cannot be deleted ends the walk of this folder
    }
  }
  ::closedir(dir);
}

bool DeleteTree(const std::string& parent, const std::string& name) {
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return false;
  bool deleted = false;
  struct stat info {};
  if (::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(info.st_mode)) {
      deleted = ::unlinkat(parent_fd, name.c_str(), 0) == 0;
    } else if (S_ISDIR(info.st_mode)) {
      const int fd = ::openat(parent_fd, name.c_str(), kOpenFolder);
      if (fd >= 0) {
        DeleteEntries(fd);
        deleted = ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0;
      }
    }
  }
  ::close(parent_fd);
  return deleted;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();  // "a/b/" names the entry "a/b"
  return path;
}

// The first of $XDG_RUNTIME_DIR, $TMPDIR and /tmp that names an absolute path.
std::string SharedTempBase() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] == '/') return value;
  }
  return "/tmp";
}

bool OwnedByThisUser(const struct stat& info) { return info.st_uid == ::geteuid(); }

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && OwnedByThisUser(info) &&
         (info.st_mode & 0077) == 0;
}

// No other user may replace an entry of the folder: it is this user's or root's, and only
// its owner may write into it unless the sticky bit keeps each entry to its own owner.
bool ClosedToOthers(const struct stat& folder) {
  if (!OwnedByThisUser(folder) && folder.st_uid != 0) return false;
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (folder.st_mode & S_ISVTX) != 0;
}

AppendRefusal KindRefusal(mode_t mode) {
  if (S_ISREG(mode)) return AppendRefusal::None;
  if (S_ISLNK(mode)) return AppendRefusal::Link;
  if (S_ISDIR(mode)) return AppendRefusal::Folder;
  if (S_ISFIFO(mode)) return AppendRefusal::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return AppendRefusal::Device;
  return AppendRefusal::OtherKind;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, std::uint64_t& size) {
  size = 0;
  // Opened without waiting (a FIFO would block), then kept only when it is a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  std::FILE* file = nullptr;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
    file = ::fdopen(fd, "rb");
  }
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  size = static_cast<std::uint64_t>(status.st_size);
  return file;
}

std::FILE* OpenOwnFileToAppend(const std::string& path, AppendRefusal& refusal, std::string& reason) {
  refusal = AppendRefusal::None;
  reason.clear();
  struct stat info {};
  if (::stat(FolderOf(path).c_str(), &info) == 0 && !ClosedToOthers(info)) {
    refusal = AppendRefusal::OpenFolder;
    return nullptr;
  }
  // Whatever is in the file's place is looked at before it is opened (a device is not even
  // opened), and again once it is open.
  if (::lstat(path.c_str(), &info) == 0) {
    refusal = KindRefusal(info.st_mode);
    if (refusal == AppendRefusal::None && !OwnedByThisUser(info)) refusal = AppendRefusal::OthersFile;
    if (refusal != AppendRefusal::None) return nullptr;
  }
  // O_NONBLOCK: a FIFO put in its place meanwhile without a reader is refused at once (ENXIO)
  // instead of waited on.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    refusal = ::lstat(path.c_str(), &info) == 0 ? KindRefusal(info.st_mode) : AppendRefusal::None;
    if (refusal == AppendRefusal::None) {
      refusal = AppendRefusal::System;
      reason = std::strerror(error);
    }
    return nullptr;
  }
  if (::fstat(fd, &info) != 0) {
    refusal = AppendRefusal::System;
    reason = std::strerror(errno);
  } else if (refusal = KindRefusal(info.st_mode); refusal == AppendRefusal::None && !OwnedByThisUser(info)) {
    refusal = AppendRefusal::OthersFile;
  }
  std::FILE* file = nullptr;
  if (refusal == AppendRefusal::None) {
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) file = ::fdopen(fd, "a");
    if (file == nullptr) {
      refusal = AppendRefusal::System;
      reason = std::strerror(errno);
    }
  }
  if (file == nullptr) ::close(fd);
  return file;
}

struct NewFile::Native {
  int fd = -1;
};

NewFile::NewFile() : native_(std::make_unique<Native>()) {}

NewFile::~NewFile() { Close(); }

bool NewFile::Create(const std::string& path, bool replaceOwn) {
  Close();
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  native_->fd = ::open(path.c_str(), kFlags, 0600);
  if (native_->fd >= 0 || errno != EEXIST || !replaceOwn) return native_->fd >= 0;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return false;
  if (::unlink(path.c_str()) != 0) return false;
  native_->fd = ::open(path.c_str(), kFlags, 0600);
  return native_->fd >= 0;
}

bool NewFile::Write(const void* data, std::size_t size) {
  if (native_->fd < 0) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(native_->fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool NewFile::Close() {
  if (native_->fd < 0) return false;
  const bool ok = ::close(native_->fd) == 0;
  native_->fd = -1;
  return ok;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool DeleteFolderTree(const std::string& folder) {
  const std::string path = WithoutTrailingSlashes(folder);
  if (path.empty() || path == "/") return false;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return DeleteTree(".", path);
  return DeleteTree(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
}

bool MakePrivateFolder(const std::string& folder) { return ::mkdir(folder.c_str(), 0700) == 0; }

bool IsRealFolder(const std::string& folder) {
  struct stat info {};
  return ::lstat(WithoutTrailingSlashes(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string PrivateTempFolder() {
  const std::string mine = SharedTempBase() + "/vzmini-upgrader-" + std::to_string(::geteuid());
  if (::mkdir(mine.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsPrivateFolder(mine)) return {};
  return mine;
}

}  // namespace platform
