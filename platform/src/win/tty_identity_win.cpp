#include "platform/tty_identity.h"

namespace platform {

// Windows has no sysfs: a port's USB ids and serial number come from the FTDI driver's
// device instance in the registry, which the port listing reads on every system.
std::map<std::string, TtyIdentity> DescribeSerialTtys(const std::filesystem::path&) { return {}; }
std::map<std::string, TtyIdentity> DescribeSerialTtys() { return {}; }

}  // namespace platform
