/*
 * Reads Linux sysfs to list the serial ttys that have a device behind them and to find the USB
 * device above each one. ListSerialTtys walks class/tty and resolves each entry's device and
 * driver links. FindUsbDevice climbs from a device directory to the first directory that has USB
 * vendor and product ids. DescribeSerialTtys combines the two into a map from tty name to driver
 * and USB attributes.
 */
#include "sysfs_tty.h"

#include <algorithm>
#include <fstream>

#include "hex_text.h"
#include "platform/tty_identity.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> Resolve(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::canonical(link, ec);
  if (ec) return std::nullopt;
  return target;
}

std::optional<std::uint16_t> ParseHex16(const std::optional<std::string>& text) {
  std::uint32_t value = 0;
  if (!text || !ParseHex(*text, 4, value)) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<std::string> read_sysfs_attr(const fs::path& dir, const char* name) {
  std::ifstream in(dir / name);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  // If the line is all blanks, npos + 1 wraps to 0 and the whole line is erased.
  line.erase(line.find_last_not_of(" \t\r\n") + 1);
  return line;
}

std::optional<UsbDevice> FindUsbDevice(const fs::path& device) {
  fs::path below;
  // The loop stops at the root, whose relative path is empty; `below` holds the child just left,
  // which is the interface directory when the ids are found.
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
    // The optional compares equal to "0" only when the attribute was read and reads 0.
    if (tty.driver == "serial8250" && read_sysfs_attr(entry, "type") == "0") continue;
    ttys.push_back(std::move(tty));
  }
  // directory_iterator order is unspecified, so sorting by name makes the result stable; plain
  // string order puts ttyS10 before ttyS2.
  std::sort(ttys.begin(), ttys.end(),
            [](const SerialTty& a, const SerialTty& b) { return a.name < b.name; });
  return ttys;
}

std::map<std::string, TtyIdentity> DescribeSerialTtys(const fs::path& sysfs_root) {
  std::map<std::string, TtyIdentity> ports;
  for (const SerialTty& tty : ListSerialTtys(sysfs_root)) {
    TtyIdentity& identity = ports[tty.name];
    identity.driver = tty.driver;
    if (const auto usb = FindUsbDevice(tty.device)) {
      identity.usb = usb->id;
      identity.serial = read_sysfs_attr(usb->dir, "serial").value_or("");
      identity.product = read_sysfs_attr(usb->dir, "product").value_or("");
      identity.manufacturer = read_sysfs_attr(usb->dir, "manufacturer").value_or("");
    }
  }
  return ports;
}

std::map<std::string, TtyIdentity> DescribeSerialTtys() { return DescribeSerialTtys("/sys"); }

}  // namespace platform
