#pragma once
// Port names: the system lists ports by name ("ttyUSB0", "COM5"); a name that is already a
// device path stays as it is (platform::SerialDevicePath).
#include <string>

namespace devlink {

// "ttyUSB0" -> "/dev/ttyUSB0", "COM5" -> "\\.\COM5"; "/tmp/handset" stays as it is.
std::string DevicePath(const std::string& portName);
// The name as log texts show it: without "/dev/" (or "\\.\").
std::string PortLogName(const std::string& portName);

}  // namespace devlink
