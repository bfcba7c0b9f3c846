#pragma once
// The system's devices on Linux, as registry places.
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/registry_provider.h"

namespace platform {

// Synthesises the registry places the upgrader reads from the Linux sysfs tree under
// `sysfs_root` (normally "/sys"): the serial device map, the handset driver's FTDI device
// instances (only the USB ids in `ftdi_ids` when that list is not empty) and the modem
// class keys of CDC-ACM devices, described by `modem_names` where their ids are listed there,
// else by their USB product string.
class SysfsRegistryProvider : public RegistryProvider {
 public:
  SysfsRegistryProvider(std::filesystem::path sysfs_root, std::vector<UsbId> ftdi_ids,
                        std::vector<UsbModemName> modem_names = {})
      : sysfs_root_(std::move(sysfs_root)), ftdi_ids_(std::move(ftdi_ids)), modem_names_(std::move(modem_names)) {}
  RegistryView Snapshot(LogSink& log) const override;
  // The converter's own "serial" attribute (the instance paths here name the USB interface).
  std::string UsbSerialNumber(const std::string& port) const override;

 private:
  std::filesystem::path sysfs_root_;
  std::vector<UsbId> ftdi_ids_;
  std::vector<UsbModemName> modem_names_;
};

}  // namespace platform
