#pragma once
// What identifies the serial ports of this system (Linux sysfs): the driver and, for a USB
// device, its ids and the strings it reports.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/registry_provider.h"

namespace platform {

struct TtyIdentity {
  std::string driver;  // e.g. ftdi_sio, cdc_acm, serial8250; empty when unknown
  std::optional<UsbId> usb;
  std::string serial;  // the USB device's serial number
  std::string product;
  std::string manufacturer;
};

// Every serial tty under `sysfs_root` (normally "/sys") with a device behind it, by name.
std::map<std::string, TtyIdentity> DescribeSerialTtys(const std::filesystem::path& sysfs_root);
// The same for this system's own ttys (nothing where the system describes none this way).
std::map<std::string, TtyIdentity> DescribeSerialTtys();

}  // namespace platform
