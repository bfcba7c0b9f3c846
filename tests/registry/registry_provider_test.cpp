// Choosing the registry source for a front end, and the USB id list of the settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "environment.h"
#include "platform/registry_provider.h"
#include "registry_fixtures.h"
#ifdef _WIN32
#include "registry_windows.h"
#else
#include "registry_sysfs.h"
#endif

namespace {

using platform::UsbId;

// Each list is either parsed whole or refused whole. On refusal the output vector is left
// untouched.
TEST(UsbIdList, ParsesOrRefusesWhole) {
  const struct {
    const char* text;
    bool ok;
    std::vector<UsbId> ids;
  } cases[] = {
      {"", true, {}},
      {"  ", true, {}},
      {"0403:6001", true, {{0x0403, 0x6001}}},
      {" 0403:6001 , 0403:6015", true, {{0x0403, 0x6001}, {0x0403, 0x6015}}},
      {"0403:ABCD", true, {{0x0403, 0xABCD}}},
      {"0403", false, {}},
      {"0403:60011", false, {}},
      {"0403:6001,", false, {}},
      {"04g3:6001", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A non-empty sentinel separates "left unchanged" from "cleared to empty".
    const std::vector<UsbId> before{{1, 1}};
    std::vector<UsbId> ids = before;
    EXPECT_EQ(platform::ParseUsbIdList(c.text, ids), c.ok);
    EXPECT_EQ(ids, c.ok ? c.ids : before);
  }
}

TEST(ParseUsbModemNames, IdsWithTheirDescriptions) {
  using platform::UsbModemName;
  const struct {
    const char* text;
    bool ok;
    std::vector<UsbModemName> names;
  } cases[] = {
      {"", true, {}},
      {"1234:5678=Velmora VZ USB Modem", true, {{{0x1234, 0x5678}, "Velmora VZ USB Modem"}}},
      {" 1234:5678 = Velmora VZ USB Modem ; abcd:0001=Qova Mobile USB Modem",
       true,
       {{{0x1234, 0x5678}, "Velmora VZ USB Modem"}, {{0xABCD, 0x0001}, "Qova Mobile USB Modem"}}},
      {"1234:5678", false, {}},
      {"1234:5678=", false, {}},
      {"1234:5678,1234:5679=Two ids", false, {}},
      {"12345678=Name", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<UsbModemName> before{{{1, 1}, "before"}};
    std::vector<UsbModemName> names = before;
    EXPECT_EQ(platform::ParseUsbModemNames(c.text, names), c.ok);
    EXPECT_EQ(names, c.ok ? c.names : before);
  }
}

// The --registry file wins over VZ_REGISTRY_FILE, which wins over the system's devices.
TEST(MakeRegistryProvider, FileArgumentThenEnvironmentThenSystem) {
  regtest::ScratchFolder folder;
  const auto from_argument =
      folder.Write("argument.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\FromArgument]\n");
  const auto from_environment =
      folder.Write("environment.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\FromEnvironment]\n");
  regtest::RecordingLog log;

  // The variable is set before the first call, so that call also shows the argument winning over
  // it.
  testenv::Set(platform::kRegistryFileVariable, from_environment.string().c_str());
  EXPECT_NE(platform::MakeRegistryProvider(from_argument.string(), {})->Snapshot(log).OpenKey(
                "HKEY_LOCAL_MACHINE\\FromArgument"),
            nullptr);
  // With an empty argument, the file named by the variable is used.
  EXPECT_NE(platform::MakeRegistryProvider("", {})->Snapshot(log).OpenKey("HKEY_LOCAL_MACHINE\\FromEnvironment"),
            nullptr);

#ifdef _WIN32
  using SystemProvider = platform::SystemRegistryProvider;
#else
  using SystemProvider = platform::SysfsRegistryProvider;
  // Windows knows no variable that is set to nothing.
  testenv::Set(platform::kRegistryFileVariable, "");
  // dynamic_cast checks which concrete provider type was chosen.
  EXPECT_NE(dynamic_cast<SystemProvider*>(platform::MakeRegistryProvider("", {}).get()), nullptr);
#endif
  testenv::Unset(platform::kRegistryFileVariable);
  EXPECT_NE(dynamic_cast<SystemProvider*>(platform::MakeRegistryProvider("", {}).get()), nullptr);
  // None of these snapshots logged anything, so both files were read without complaint.
  EXPECT_TRUE(log.lines.empty());
}

// The handset driver's instance path names the converter's serial number; its Device
// Parameters name the port, by name or by path.
TEST(UsbSerialNumber, ReadFromTheDriversInstanceOfThePort) {
  regtest::ScratchFolder folder;
  const auto file = folder.Write(
      "devices.reg",
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI\\Enum]\n"
      "\"0\"=\"FTDIBUS\\\\VID_0403+PID_6001+A5XK3RJTA\\\\0000\"\n"
      "\"1\"=\"FTDIBUS\\\\VID_0403+PID_6015\\\\0000\"\n"
      "\"Count\"=dword:00000002\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+A5XK3RJTA\\0000\\"
      "Device Parameters]\n"
      "\"PortName\"=\"ttyUSB0\"\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6015\\0000\\"
      "Device Parameters]\n"
      "\"PortName\"=\"ttyUSB1\"\n");
  const platform::RegFileProvider provider(file);
  // The serial number is the part after the product id in the instance path whose Device
  // Parameters name this port.
  EXPECT_EQ(provider.UsbSerialNumber("ttyUSB0"), "A5XK3RJTA");
  // A leading "/dev/" on the port name gives the same result as the bare name.
  EXPECT_EQ(provider.UsbSerialNumber("/dev/ttyUSB0"), "A5XK3RJTA");
  // This instance path carries only the vendor and product ids, so the answer is empty.
  EXPECT_EQ(provider.UsbSerialNumber("ttyUSB1"), "") << "an instance path without a serial number";
  // A port that no Device Parameters entry names also gives an empty string.
  EXPECT_EQ(provider.UsbSerialNumber("ttyUSB2"), "") << "a port no instance names";
}

}  // namespace
