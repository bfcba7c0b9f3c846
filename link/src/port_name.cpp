#include "link/port_name.h"

namespace devlink {
namespace {
constexpr const char kDevPrefix[] = "/dev/";
constexpr std::string::size_type kDevPrefixLength = sizeof kDevPrefix - 1;
}  // namespace

std::string DevicePath(const std::string& portName) {
  if (!portName.empty() && portName.front() == '/') return portName;
  return kDevPrefix + portName;
}

std::string PortLogName(const std::string& portName) {
  if (portName.compare(0, kDevPrefixLength, kDevPrefix) == 0) return portName.substr(kDevPrefixLength);
  return portName;
}

}  // namespace devlink
