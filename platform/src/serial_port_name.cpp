/*
 * Turns a bare serial port name into the platform's device path and back. A name already written
 * as a path is left alone, and the device prefix is stripped again only for log text.
 */
#include "platform/serial_device.h"

namespace platform {
namespace {
#ifdef _WIN32
constexpr const char kDevicePrefix[] = "\\\\.\\";
bool IsPath(const std::string& name) { return name.compare(0, 2, "\\\\") == 0; }
#else
constexpr const char kDevicePrefix[] = "/dev/";
bool IsPath(const std::string& name) { return !name.empty() && name.front() == '/'; }
#endif
// sizeof counts the terminating null, so one is taken off: "/dev/" gives 5.
constexpr std::string::size_type kDevicePrefixLength = sizeof kDevicePrefix - 1;
}  // namespace

std::string SerialDevicePath(const std::string& portName) {
  if (IsPath(portName)) return portName;
  return kDevicePrefix + portName;
}

std::string SerialLogName(const std::string& portName) {
  if (portName.compare(0, kDevicePrefixLength, kDevicePrefix) == 0) return portName.substr(kDevicePrefixLength);
  return portName;
}

}  // namespace platform
