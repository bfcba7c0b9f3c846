#pragma once
// Where a registry view comes from: a `.reg` export (tests, the simulator, field cases) or
// the running system's devices. A provider makes a fresh view on every call, so a reader
// sees the devices as they are at that moment.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log_sink.h"
#include "platform/registry_view.h"

namespace platform {

class RegistryProvider {
 public:
  virtual ~RegistryProvider() = default;
  // A view of the registry as it is now; problems with the source are logged.
  virtual RegistryView Snapshot(LogSink& log) const = 0;
  // The USB serial number of the device behind the serial port `port` (as the serial device
  // map names it, or its path), as it is now; empty where the view tells none. Read from the
  // handset driver's device instance path ("FTDIBUS\VID_0403+PID_6001+<serial>\0000"),
  // unless the provider knows the device itself.
  virtual std::string UsbSerialNumber(const std::string& port) const;
};

// A USB vendor and product id pair, e.g. 0403:6001.
struct UsbId {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  bool operator==(const UsbId&) const = default;
};

// Parses "0403:6001,0403:6015" (hexadecimal, comma-separated, blanks allowed). An empty
// text gives an empty list. False, with `ids` untouched, when any item is malformed.
bool ParseUsbIdList(std::string_view text, std::vector<UsbId>& ids);

// The driver description a USB modem is listed with, by its ids (where the device's own
// product string is not the description the upgrader knows it by).
struct UsbModemName {
  UsbId id;
  std::string description;
  bool operator==(const UsbModemName&) const = default;
};

// Parses "1234:5678=Velmora VZ USB Modem;1234:5679=Qova Mobile USB Modem" (items separated
// by semicolons, blanks around the ids and names ignored). An empty text gives an empty
// list. False, with `names` untouched, when any item is malformed.
bool ParseUsbModemNames(std::string_view text, std::vector<UsbModemName>& names);

// The environment variable that names a `.reg` file for the front ends.
inline constexpr const char* kRegistryFileVariable = "VZ_REGISTRY_FILE";

// Reads the `.reg` file at every snapshot.
class RegFileProvider : public RegistryProvider {
 public:
  explicit RegFileProvider(std::filesystem::path file) : file_(std::move(file)) {}
  RegistryView Snapshot(LogSink& log) const override;

 private:
  std::filesystem::path file_;
};

// The system's own devices: the registry on Windows; on Linux sysfs under /sys, the FTDI
// devices narrowed to `ftdi_ids` (when not empty), modems described by `modem_names`.
std::unique_ptr<RegistryProvider> MakeSystemRegistryProvider(std::vector<UsbId> ftdi_ids,
                                                             std::vector<UsbModemName> modem_names);

// The provider for a front end: the file `registry_file` when it is not empty (the terminal
// front end's --registry FILE), else the file named by VZ_REGISTRY_FILE when that is set and
// not empty, else the system's devices (MakeSystemRegistryProvider).
std::unique_ptr<RegistryProvider> MakeRegistryProvider(const std::string& registry_file,
                                                       std::vector<UsbId> ftdi_ids,
                                                       std::vector<UsbModemName> modem_names = {});

}  // namespace platform
