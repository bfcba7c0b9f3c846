// The registry places the upgrader reads, synthesised from Linux sysfs:
//
//   HARDWARE\DEVICEMAP\SERIALCOMM                     "\Device\<tty>" = "<tty>" for every
//                                                     serial tty that exists now
//   SYSTEM\CurrentControlSet\services\FTSER2K_QV_VZ_MINI\Enum
//                                                     "0", "1", ... = the instance paths of
//                                                     the USB serial ports bound to ftdi_sio,
//                                                     plus "Count" and "NextInstance"
//   SYSTEM\CurrentControlSet\Enum\<instance>\Device Parameters
//                                                     "PortName" = "<tty>"
//   SYSTEM\CurrentControlSet\Control\Class\{4D36E96D-E325-11CE-BFC1-08002BE10318}\0000 ...
//                                                     one key per cdc_acm tty: "DriverDesc" =
//                                                     the USB product string, "AttachedTo" =
//                                                     "<tty>"
//
// A tty without a "device" link is virtual (consoles, pseudo-terminals) and is left out; so
// is a serial8250 tty whose "type" is 0 (no UART behind the name).
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/tty_identity.h"
#include "registry_sysfs.h"
#include "sysfs_tty.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSerialComm = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char* kFtdiServiceEnum =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI\\Enum";
constexpr const char* kEnum = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\";
constexpr const char* kModemClass =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
    "{4D36E96D-E325-11CE-BFC1-08002BE10318}\\";

bool Wanted(const std::vector<UsbId>& ids, const UsbId& id) {
  return ids.empty() || std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

RegistryView SysfsRegistryProvider::Snapshot(LogSink&) const {
  RegistryView view;
  RegistryKey& serial_comm = *view.CreateKey(kSerialComm);
  RegistryKey& ftdi_enum = *view.CreateKey(kFtdiServiceEnum);
  std::uint32_t ftdi_count = 0;
  int modem_index = 0;
  for (const SerialTty& tty : ListSerialTtys(sysfs_root_)) {
    serial_comm.SetString("\\Device\\" + tty.name, tty.name);
    if (tty.driver == "ftdi_sio") {
      const auto usb = FindUsbDevice(tty.device);
      if (!usb || !Wanted(ftdi_ids_, usb->id)) continue;
      const std::string instance = StrFormat("FTDIBUS\\VID_%04X+PID_%04X+%s\\0000", usb->id.vendor,
                                             usb->id.product, usb->interface.c_str());
      ftdi_enum.SetString(std::to_string(ftdi_count++), instance);
      view.CreateKey(kEnum + instance + "\\Device Parameters")->SetString("PortName", tty.name);
    } else if (tty.driver == "cdc_acm") {
      const auto usb = FindUsbDevice(tty.device);
      RegistryKey& modem = *view.CreateKey(kModemClass + StrFormat("%04d", modem_index++));
      std::string description = usb ? read_sysfs_attr(usb->dir, "product").value_or("") : "";
      for (const UsbModemName& name : modem_names_) {
        if (usb && name.id == usb->id) description = name.description;
      }
      modem.SetString("DriverDesc", description);
      modem.SetString("AttachedTo", tty.name);
    }
  }
  ftdi_enum.SetDword("Count", ftdi_count);
  ftdi_enum.SetDword("NextInstance", ftdi_count);
  return view;
}

std::unique_ptr<RegistryProvider> MakeSystemRegistryProvider(std::vector<UsbId> ftdi_ids,
                                                             std::vector<UsbModemName> modem_names) {
  return std::make_unique<SysfsRegistryProvider>("/sys", std::move(ftdi_ids), std::move(modem_names));
}

std::string SysfsRegistryProvider::UsbSerialNumber(const std::string& port) const {
  const std::string name = port.rfind("/dev/", 0) == 0 ? port.substr(5) : port;
  const std::map<std::string, TtyIdentity> ttys = DescribeSerialTtys(sysfs_root_);
  const auto tty = ttys.find(name);
  return tty == ttys.end() ? std::string() : tty->second.serial;
}

}  // namespace platform
