// The Windows error numbers the worker reasons about, for the errno values of either backend.
#include <cerrno>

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

}  // namespace platform
