// The registry places synthesised from a sysfs tree that the test lays out.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/registry_provider.h"
#include "platform/tty_identity.h"
#include "registry_fixtures.h"
#include "registry_sysfs.h"

namespace {

using platform::RegistryKey;
using platform::RegistryView;
using platform::SysfsRegistryProvider;
using platform::UsbId;
using regtest::FakeSysfs;
using regtest::RecordingLog;
using regtest::ScratchFolder;

// Values under this key map "\\Device\\<tty>" to the bare tty name, one value per serial tty that
// the provider accepts.
constexpr const char* kSerialComm = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
// The Enum key of the driver service holds Count, NextInstance and one value per instance index
// ("0", "1", …). Each of those values names a device instance of a converter that the provider
// keeps.
constexpr const char* kServiceEnum =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI\\Enum";
// The modem class key gets one numbered subkey ("0000", …) for each CDC ACM tty. The subkey holds
// that tty's description and the port it is attached to.
constexpr const char* kModemClass =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
    "{4D36E96D-E325-11CE-BFC1-08002BE10318}";

// Flattens a key's values into (name, text) pairs in index order, so that a whole key compares in
// one EXPECT_EQ. A null key gives an empty list instead of a dereference, which lets the
// empty-tree test count ports under a key that may not exist.
std::vector<std::pair<std::string, std::string>> Values(const RegistryKey* key) {
  std::vector<std::pair<std::string, std::string>> values;
  for (std::size_t i = 0; key != nullptr && i < key->ValueCount(); ++i) {
    values.emplace_back(key->Value(i).name, key->Value(i).text);
  }
  return values;
}

class SysfsRegistry : public ::testing::Test {
 protected:
  // Lays out two USB converters on bus paths 1-1 and 1-3, an ACM modem on 1-2, two platform UARTs,
  // an rfcomm tty hanging off a USB adapter and a virtual console. ttyS1 (added with 0 where ttyS0
  // gets 4) and tty1 are the entries that the tests expect to be left out of the serial map.
  SysfsRegistry() : sysfs_(folder_.Path()) {
    const auto converter = sysfs_.AddUsbDevice("1-1", 0x0403, 0x6001, "FT232R USB UART");
    sysfs_.AddFtdiTty(converter, 0, "ttyUSB0");
    const auto second = sysfs_.AddUsbDevice("1-3", 0x0403, 0x6015, "FT231X USB UART");
    sysfs_.AddFtdiTty(second, 0, "ttyUSB1");
    const auto modem = sysfs_.AddUsbDevice("1-2", 0x1234, 0x5678, "Velmora VZ USB Modem");
    sysfs_.AddAcmTty(modem, 0, "ttyACM0");
    sysfs_.AddPlatformUart("ttyS0", 4);
    sysfs_.AddPlatformUart("ttyS1", 0);
    const auto bluetooth = sysfs_.AddUsbDevice("1-4", 0x8087, 0x0a2b, "Bluetooth adapter");
    sysfs_.AddRfcommTty(bluetooth, "rfcomm0");
    sysfs_.AddVirtualTty("tty1");
  }

  // Builds a new provider over the scratch tree on each call, so files that a test writes before
  // the call are seen. With the default empty id list no USB id filter applies, and both
  // converters become driver instances. The recorded log is thrown away.
  RegistryView Snapshot(std::vector<UsbId> ids = {}) {
    RecordingLog log;
    return SysfsRegistryProvider(folder_.Path(), std::move(ids)).Snapshot(log);
  }

  // folder_ is declared before sysfs_ so that it is constructed first, because sysfs_'s
  // initializer reads folder_.Path().
  ScratchFolder folder_;
  FakeSysfs sysfs_;
};

// The expected order is the byte order of the tty names: "rfcomm0" < "ttyACM0" < "ttyS0" <
// "ttyUSB0" < "ttyUSB1". ttyS1 and tty1 must be absent.
TEST_F(SysfsRegistry, SerialDeviceMapListsRealSerialTtysOnly) {
  const RegistryView view = Snapshot();
  EXPECT_EQ(Values(view.OpenKey(kSerialComm)),
            (std::vector<std::pair<std::string, std::string>>{{"\\Device\\rfcomm0", "rfcomm0"},
                                                              {"\\Device\\ttyACM0", "ttyACM0"},
                                                              {"\\Device\\ttyS0", "ttyS0"},
                                                              {"\\Device\\ttyUSB0", "ttyUSB0"},
                                                              {"\\Device\\ttyUSB1", "ttyUSB1"}}));
}

// Four values means Count, NextInstance and exactly the two instance strings. An instance is
// "FTDIBUS\\VID_<vid>+PID_<pid>+<usb path>:1.0\\0000". For example, the converter at 1-1 with ids
// 0403/6001 gives "FTDIBUS\\VID_0403+PID_6001+1-1:1.0\\0000".
TEST_F(SysfsRegistry, FtdiPortsAreDeviceInstancesOfTheDriverService) {
  const RegistryView view = Snapshot();
  const RegistryKey* service = view.OpenKey(kServiceEnum);
  ASSERT_NE(service, nullptr);
  ASSERT_EQ(service->ValueCount(), 4u);
  EXPECT_EQ(service->FindValue("Count")->dword, 2u);
  EXPECT_EQ(service->FindValue("NextInstance")->dword, 2u);
  const std::string instances[] = {service->FindValue("0")->text, service->FindValue("1")->text};
  EXPECT_EQ(instances[0], "FTDIBUS\\VID_0403+PID_6001+1-1:1.0\\0000");
  EXPECT_EQ(instances[1], "FTDIBUS\\VID_0403+PID_6015+1-3:1.0\\0000");
  const char* ports[] = {"ttyUSB0", "ttyUSB1"};
  // Each instance also gets a "Device Parameters" key under Enum\<instance>. Its PortName leads
  // back to the tty, in the same order as the instance numbers.
  for (int i = 0; i < 2; ++i) {
    const RegistryKey* parameters = view.OpenKey("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\" +
                                                 instances[i] + "\\Device Parameters");
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->FindValue("PortName")->text, ports[i]);
  }
}

// Writes a serial file into the USB device directory that FakeSysfs laid out for the 1-1
// converter. The lookup accepts a bare tty name or a /dev/ path. It gives an empty string when the
// device has no serial file or the tty has no USB device at all.
TEST_F(SysfsRegistry, UsbSerialNumberIsTheConvertersOwn) {
  std::ofstream(folder_.Path() / "devices/pci0000:00/0000:00:14.0/usb1/1-1/serial") << "A5XK3RJT\n";
  const SysfsRegistryProvider provider(folder_.Path(), {});
  EXPECT_EQ(provider.UsbSerialNumber("ttyUSB0"), "A5XK3RJT");
  EXPECT_EQ(provider.UsbSerialNumber("/dev/ttyUSB0"), "A5XK3RJT");
  EXPECT_EQ(provider.UsbSerialNumber("ttyUSB1"), "") << "a converter without one";
  EXPECT_EQ(provider.UsbSerialNumber("ttyS0"), "") << "no USB device";
}

// Only ttys whose (vid, pid) is in the list become instances. 0403:6015 matches ttyUSB1, and
// 1111:2222 matches nothing, so Count is 1. Reading value 0 as the instance string relies on
// instance values coming before Count.
TEST_F(SysfsRegistry, ConfiguredUsbIdsNarrowTheFtdiInstances) {
  const RegistryView view = Snapshot({{0x0403, 0x6015}, {0x1111, 0x2222}});
  const RegistryKey* service = view.OpenKey(kServiceEnum);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(Values(service)[0].second, "FTDIBUS\\VID_0403+PID_6015+1-3:1.0\\0000");
  EXPECT_EQ(service->FindValue("Count")->dword, 1u);
  // The serial device map still lists every port.
  EXPECT_EQ(view.OpenKey(kSerialComm)->ValueCount(), 5u);
}

// Only the ACM tty yields a subkey. DriverDesc is taken from its USB product string and AttachedTo
// is the tty name. The converters and rfcomm0 add nothing here.
TEST_F(SysfsRegistry, ModemClassKeysListCdcAcmTtysWithTheirProductString) {
  const RegistryView view = Snapshot();
  const RegistryKey* modems = view.OpenKey(kModemClass);
  ASSERT_NE(modems, nullptr);
  ASSERT_EQ(modems->SubkeyCount(), 1u);
  EXPECT_EQ(modems->Subkey(0).Name(), "0000");
  EXPECT_EQ(Values(&modems->Subkey(0)),
            (std::vector<std::pair<std::string, std::string>>{{"DriverDesc", "Velmora VZ USB Modem"},
                                                              {"AttachedTo", "ttyACM0"}}));
}

// The third constructor argument maps a (vid, pid) pair to a description. The entry that matches
// the modem's 1234:5678 replaces the product string in DriverDesc, and the entry that matches
// nothing has no effect.
TEST_F(SysfsRegistry, ModemNamesSettingDescribesAModemByItsIds) {
  RecordingLog log;
  const RegistryView view =
      SysfsRegistryProvider(folder_.Path(), {}, {{{0x1234, 0x5678}, "Qova Mobile USB Modem"}, {{0x1234, 0x9999}, "Other"}})
          .Snapshot(log);
  EXPECT_EQ(view.OpenKey(kModemClass)->Subkey(0).FindValue("DriverDesc")->text, "Qova Mobile USB Modem");
}

// With no tree at all, the serial map is empty or absent and the modem class key is absent. The
// service Enum key still exists, because it is dereferenced unchecked, and its Count is 0.
TEST(SysfsRegistryEmpty, NoTtyClassGivesNoPorts) {
  ScratchFolder folder;
  RecordingLog log;
  const RegistryView view = SysfsRegistryProvider(folder.Path(), {}).Snapshot(log);
  EXPECT_EQ(Values(view.OpenKey(kSerialComm)).size(), 0u);
  EXPECT_EQ(view.OpenKey(kServiceEnum)->FindValue("Count")->dword, 0u);
  EXPECT_EQ(view.OpenKey(kModemClass), nullptr);
}

}  // namespace

// The result is keyed by tty name, and iterating it yields the same five ttys as the serial map,
// in name order. Each identity carries the kernel driver, an optional USB id, and the serial,
// product and manufacturer read from the USB device's files. A platform UART has no USB id. at()
// throws if a name is missing.
TEST_F(SysfsRegistry, DescribesEachRealSerialTtyByDriverAndUsbDevice) {
  std::ofstream(folder_.Path() / "devices/pci0000:00/0000:00:14.0/usb1/1-1/serial") << "A5XK3RJT\n";
  std::ofstream(folder_.Path() / "devices/pci0000:00/0000:00:14.0/usb1/1-1/manufacturer") << "FTDI\n";
  const auto ports = platform::DescribeSerialTtys(folder_.Path());

  std::vector<std::string> names;
  for (const auto& [name, identity] : ports) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"rfcomm0", "ttyACM0", "ttyS0", "ttyUSB0", "ttyUSB1"}));
  const platform::TtyIdentity& converter = ports.at("ttyUSB0");
  EXPECT_EQ(converter.driver, "ftdi_sio");
  EXPECT_EQ(converter.usb, (UsbId{0x0403, 0x6001}));
  EXPECT_EQ(converter.serial, "A5XK3RJT");
  EXPECT_EQ(converter.product, "FT232R USB UART");
  EXPECT_EQ(converter.manufacturer, "FTDI");
  EXPECT_EQ(ports.at("ttyACM0").driver, "cdc_acm");
  EXPECT_EQ(ports.at("ttyACM0").product, "Velmora VZ USB Modem");
  EXPECT_EQ(ports.at("ttyS0").driver, "serial8250");
  EXPECT_FALSE(ports.at("ttyS0").usb.has_value());
}
