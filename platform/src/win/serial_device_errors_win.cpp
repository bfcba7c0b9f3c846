// Error numbers and texts on Windows. Device nodes have no owner, group and mode here.
#include <cerrno>
#include <cstring>

#include "platform/serial_device.h"

namespace platform {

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
  // The C library's table is constant: strerror is safe to call from any thread on it.
  return std::strerror(errnum);
}

DeviceAccess DescribeDeviceAccess(const std::string&) { return {}; }

}  // namespace platform
