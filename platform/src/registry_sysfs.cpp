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
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hex_text.h"
#include "platform/format.h"
#include "platform/registry_provider.h"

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

// The one reader of sysfs attributes: the file's first line without trailing blanks, or
// nullopt when the attribute cannot be read.
std::optional<std::string> read_sysfs_attr(const fs::path& dir, const char* name) {
  std::ifstream in(dir / name);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  line.erase(line.find_last_not_of(" \t\r\n") + 1);
  return line;
}

std::optional<fs::path> Resolve(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::canonical(link, ec);
  if (ec) return std::nullopt;
  return target;
}

struct UsbDevice {
  fs::path dir;            // the USB device (holds idVendor, idProduct)
  std::string interface;   // name of the interface directory below it, e.g. "1-1:1.0"
  UsbId id;
};

std::optional<std::uint16_t> ParseHex16(const std::optional<std::string>& text) {
  std::uint32_t value = 0;
  if (!text || !ParseHex(*text, 4, value)) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Climbs from a tty's device to the USB device above it.
std::optional<UsbDevice> FindUsbDevice(const fs::path& device) {
  fs::path below;
  for (fs::path dir = device; dir.has_relative_path(); below = dir, dir = dir.parent_path()) {
    const auto vendor = ParseHex16(read_sysfs_attr(dir, "idVendor"));
    const auto product = ParseHex16(read_sysfs_attr(dir, "idProduct"));
    if (vendor && product) {
      if (below.empty()) return std::nullopt;  // a tty hangs below an interface
      return UsbDevice{dir, below.filename().string(), {*vendor, *product}};
    }
  }
  return std::nullopt;
}

struct SerialTty {
  std::string name;
  fs::path device;
  std::string driver;
};

std::vector<SerialTty> ListSerialTtys(const fs::path& sysfs_root) {
  std::vector<SerialTty> ttys;
  std::error_code ec;
  for (fs::directory_iterator it(sysfs_root / "class" / "tty", ec), end; !ec && it != end;
       it.increment(ec)) {
    const fs::path entry = it->path();
    const auto device = Resolve(entry / "device");
    if (!device) continue;
    const auto driver = Resolve(*device / "driver");
    SerialTty tty{entry.filename().string(), *device,
                  driver ? driver->filename().string() : std::string()};
    if (tty.driver == "serial8250" && read_sysfs_attr(entry, "type") == "0") continue;
    ttys.push_back(std::move(tty));
  }
  std::sort(ttys.begin(), ttys.end(),
            [](const SerialTty& a, const SerialTty& b) { return a.name < b.name; });
  return ttys;
}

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

}  // namespace platform
