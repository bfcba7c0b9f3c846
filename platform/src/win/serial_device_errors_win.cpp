// Error texts on Windows. Device nodes have no owner, group and mode here.
#include <cstring>

#include "platform/serial_device.h"

namespace platform {

std::string ErrnoText(int errnum) {
  // The C library's table is constant: strerror is safe to call from any thread on it.
  return std::strerror(errnum);
}

DeviceAccess DescribeDeviceAccess(const std::string&) { return {}; }

}  // namespace platform
