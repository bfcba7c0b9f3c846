#pragma once
// The serial ttys of a Linux sysfs tree and the USB devices behind them, for the sysfs
// registry provider and the description of a port.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_provider.h"

namespace platform {

// The one reader of sysfs attributes: the file's first line without trailing blanks, or
// nullopt when the attribute cannot be read.
std::optional<std::string> read_sysfs_attr(const std::filesystem::path& dir, const char* name);

struct UsbDevice {
  std::filesystem::path dir;  // the USB device (holds idVendor, idProduct, serial, product)
  std::string interface;      // name of the interface directory below it, e.g. "1-1:1.0"
  UsbId id;
};

// Climbs from a tty's device to the USB device above it.
std::optional<UsbDevice> FindUsbDevice(const std::filesystem::path& device);

struct SerialTty {
  std::string name;
  std::filesystem::path device;
  std::string driver;
};

// The ttys under `sysfs_root`/class/tty with a device behind them, by name: virtual ones
// (consoles, pseudo-terminals) and serial8250 names without a UART are left out.
std::vector<SerialTty> ListSerialTtys(const std::filesystem::path& sysfs_root);

}  // namespace platform
