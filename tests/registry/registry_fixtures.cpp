/*
 * Test fixtures that build files on disk for the registry and discovery tests. ScratchFolder
 * claims a fresh, randomly named folder under the system temporary folder and deletes it with
 * everything inside when it is destroyed. Write drops raw bytes into that folder. RecordingLog
 * keeps each logged line with its colour and kind. FakeSysfs lays out a device tree below its
 * root: device folders holding attribute files, driver folders under bus/<bus>/drivers, and
 * relative symbolic links for device, driver and class/tty. AddUsbDevice comes first; its returned
 * folder is what the FTDI, ACM and RFCOMM adders hang their interfaces and ttys under.
 */
#include "registry_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace regtest {

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // The stream is binary, so no line ends are translated, and it truncates any existing file; a
  // second Write to the same name replaces the content.
  std::ofstream(file, std::ios::binary) << bytes;
}

// A relative symbolic link, as sysfs makes them.
void Link(const fs::path& link, const fs::path& target) {
  // An existing link is left alone, so adding the same link twice does not throw.
  if (fs::is_symlink(fs::symlink_status(link))) return;
  fs::create_directories(link.parent_path());
  // The target is stored relative to the link's own folder, as sysfs stores it, so the tree still
  // resolves if the root is moved.
  fs::create_directory_symlink(fs::relative(target, link.parent_path()), link);
}

std::string Hex4(std::uint16_t value) {
  char text[8];
  // Writes lowercase hex padded to four digits, so 0x403 becomes "0403"; eight bytes hold the four
  // digits and the terminator.
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("vz-registry-" + std::to_string(random()));
    // create_directory returns false when the name already exists, so a clash simply moves on to
    // the next random name.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no scratch folder could be made");
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

fs::path ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  WriteFile(path_ / name, bytes);
  return path_ / name;
}

std::vector<std::string> RecordingLog::Texts() const {
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(line.text);
  return texts;
}

fs::path FakeSysfs::Driver(const std::string& bus, const std::string& name) {
  const fs::path driver = root_ / "bus" / bus / "drivers" / name;
  fs::create_directories(driver);
  return driver;
}

void FakeSysfs::AddClassTty(const fs::path& parent_device, const std::string& tty) {
  const fs::path tty_dir = parent_device / "tty" / tty;
  // A "dev" attribute holding major:minor, as a character device's tty folder has.
  WriteFile(tty_dir / "dev", "188:0\n");
  Link(tty_dir / "device", parent_device);
  Link(root_ / "class" / "tty" / tty, tty_dir);
}

fs::path FakeSysfs::AddUsbDevice(const std::string& port, std::uint16_t vendor, std::uint16_t product,
                                 const std::string& product_text) {
  const fs::path device = root_ / "devices/pci0000:00/0000:00:14.0/usb1" / port;
  WriteFile(device / "idVendor", Hex4(vendor) + "\n");
  WriteFile(device / "idProduct", Hex4(product) + "\n");
  WriteFile(device / "product", product_text + "\n");
  return device;
}

void FakeSysfs::AddFtdiTty(const fs::path& usb_device, int interface, const std::string& tty) {
  // The interface folder is named "<port>:1.<n>"; for port "1-1" and interface 0 that gives
  // "1-1:1.0".
  const fs::path iface = usb_device / (usb_device.filename().string() + ":1." + std::to_string(interface));
  // Gives "01" for interface 1; the single zero pad only yields two digits while the number is
  // below 10.
  WriteFile(iface / "bInterfaceNumber", "0" + std::to_string(interface) + "\n");
  Link(iface / "driver", Driver("usb", "ftdi_sio"));
  const fs::path port = iface / tty;
  // The usb-serial port device sits inside the interface and is named after the tty, and the tty
  // hangs below it.
  Link(port / "driver", Driver("usb-serial", "ftdi_sio"));
  AddClassTty(port, tty);
}

void FakeSysfs::AddAcmTty(const fs::path& usb_device, int interface, const std::string& tty) {
  const fs::path iface = usb_device / (usb_device.filename().string() + ":1." + std::to_string(interface));
  WriteFile(iface / "bInterfaceNumber", "0" + std::to_string(interface) + "\n");
  Link(iface / "driver", Driver("usb", "cdc_acm"));
  // Here the tty's parent is the interface folder itself, with no port device in between.
  AddClassTty(iface, tty);
}

void FakeSysfs::AddPlatformUart(const std::string& tty, int type) {
  const fs::path device = root_ / "devices/platform/serial8250";
  Link(device / "driver", Driver("platform", "serial8250"));
  AddClassTty(device, tty);
  WriteFile(device / "tty" / tty / "type", std::to_string(type) + "\n");
}

void FakeSysfs::AddRfcommTty(const fs::path& usb_adapter, const std::string& tty) {
  // The adapter is always taken to be on interface 0.
  const fs::path iface = usb_adapter / (usb_adapter.filename().string() + ":1.0");
  Link(iface / "driver", Driver("usb", "btusb"));
  const fs::path hci = iface / "bluetooth" / "hci0";
  fs::create_directories(hci);
  // The hci folder is given no driver link.
  AddClassTty(hci, tty);
}

void FakeSysfs::AddVirtualTty(const std::string& tty) {
  const fs::path tty_dir = root_ / "devices/virtual/tty" / tty;
  // Only the class/tty link is made; the tty folder has no device link back.
  WriteFile(tty_dir / "dev", "4:1\n");
  Link(root_ / "class" / "tty" / tty, tty_dir);
}

}  // namespace regtest
