/*
 * Forwards a port name to the platform's serial helpers for its device path and log name.
 */
#include "link/port_name.h"

#include "platform/serial_device.h"

namespace devlink {

std::string DevicePath(const std::string& portName) { return platform::SerialDevicePath(portName); }

std::string PortLogName(const std::string& portName) { return platform::SerialLogName(portName); }

}  // namespace devlink
