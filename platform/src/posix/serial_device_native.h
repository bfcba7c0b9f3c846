#pragma once
// What a serial device and its wake pipe hold on a POSIX system.
#include <cstddef>
#include <optional>
#include <shared_mutex>

#include "platform/serial_device.h"

namespace platform {

struct WakePipe::Native {
  int fds[2] = {-1, -1};  // read end, write end
};

struct SerialDevice::Native {
  // The count an ioctl (FIONREAD, TIOCOUTQ) reports.
  SerialStatus Queued(unsigned long request, std::size_t& count) const;
  // Gives the driver back the flags SetLowLatency changed, before `fd` is closed.
  void RestoreSerialFlags();

  mutable std::shared_mutex fdLock;  // shared for I/O, exclusive for Close
  int fd = -1;
  std::optional<int> serialFlagsToRestore;  // the driver's flags before SetLowLatency changed them
};

}  // namespace platform
