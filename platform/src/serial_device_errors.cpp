// Windows error numbers for errno values, errno texts, and who may open a device node.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/serial_device.h"

namespace platform {

// EBUSY, EIO and EROFS are all reported as access denied; any errno not listed gives general
// failure.
int SystemErrorFromErrno(int errnum) {
  switch (errnum) {
    case 0: return syserr::kSuccess;
    case ENOENT:
    case ENODEV:
    case ENXIO: return syserr::kFileNotFound;
    case ENOTDIR: return syserr::kPathNotFound;
    case EMFILE:
    case ENFILE: return syserr::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EIO:
    case EROFS: return syserr::kAccessDenied;
    case EBADF: return syserr::kInvalidHandle;
    case ENOMEM: return syserr::kNotEnoughMemory;
    case ENOTTY: return syserr::kInvalidFunction;
    case EINVAL: return syserr::kInvalidParameter;
    case ECANCELED: return syserr::kOperationAborted;
    default: return syserr::kGenFailure;
  }
}

std::string ErrnoText(int errnum) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not be in the buffer.
  return strerror_r(errnum, buffer, sizeof buffer);
}

namespace {

std::string GroupName(gid_t gid) {
  // 4096 bytes of scratch for the entry's strings; any failure, including a buffer too small,
  // falls back to the numeric id.
  std::vector<char> scratch(4096);
  struct group entry {};
  struct group* found = nullptr;
  if (getgrgid_r(gid, &entry, scratch.data(), scratch.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

std::string UserName(uid_t uid) {
  std::vector<char> scratch(4096);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // As in GroupName, with the numeric uid as the fallback.
  if (getpwuid_r(uid, &entry, scratch.data(), scratch.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

}  // namespace

DeviceAccess DescribeDeviceAccess(const std::string& path) {
  DeviceAccess access;
  struct stat st {};
  // stat follows symbolic links, so owner, group and mode are those of the node a link points to;
  // on failure `access` is returned as default-constructed.
  if (stat(path.c_str(), &st) != 0) return access;
  access.exists = true;
  access.owner = UserName(st.st_uid);
  access.group = GroupName(st.st_gid);
  // Permission bits plus setuid, setgid and sticky; e.g. crw-rw---- gives 0660.
  access.mode = st.st_mode & 07777;
  return access;
}

}  // namespace platform
