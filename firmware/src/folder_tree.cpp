// Deleting a folder with everything in it. Every step works relative to an open handle of the
// folder above and never follows a symbolic link: a link is removed as a link, and a folder
// swapped for a link between looking and opening is refused, so nothing outside is touched.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "firmware/firmware_image.h"

namespace firmware {

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Deletes the entries of the open folder `fd`, taking ownership of it.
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

}  // namespace

bool CFirmwareImage::delete_folder_tree(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();  // "a/b/" names the entry "a/b"
  if (path.empty() || path == "/") return false;
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return DeleteTree(".", path);
  return DeleteTree(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
}

}  // namespace firmware
