#pragma once
// Port names: the system lists ports by name ("ttyUSB0"); a name that begins with '/' is
// already a device path.
#include <string>

namespace devlink {

// "ttyUSB0" -> "/dev/ttyUSB0"; "/tmp/handset" stays as it is.
std::string DevicePath(const std::string& portName);
// The name as log texts show it: without "/dev/".
std::string PortLogName(const std::string& portName);

}  // namespace devlink
