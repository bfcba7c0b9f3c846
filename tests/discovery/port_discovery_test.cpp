// Port discovery over .reg fixtures and over a fake sysfs tree, the port list for the port
// setup dialog, and the port search's mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "link/port_discovery.h"
#include "platform/registry_provider.h"
#include "registry_fixtures.h"
#ifndef _WIN32
#include "registry_sysfs.h"
#endif

namespace {

using devlink::CPortDiscovery;
using devlink::port_info_s;
using regtest::RecordingLog;
using regtest::ScratchFolder;

std::vector<std::string> Names(const std::vector<port_info_s>& candidates) {
  std::vector<std::string> names;
  for (const auto& c : candidates) names.push_back(c.port_name);
  return names;
}

// Two handsets on COM7 and COM9, a port of another driver on COM1. The driver service's
// bookkeeping values are strings here that name an instance whose port exists, so only their
// names keep them out.
const char kTwoHandsets[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\r\n"
    "\"\\\\Device\\\\Serial0\"=\"COM1\"\r\n"
    "\"\\\\Device\\\\VCP0\"=\"COM7\"\r\n"
    "\"\\\\Device\\\\VCP1\"=\"COM9\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI\\Enum]\r\n"
    "\"0\"=\"FTDIBUS\\\\A\\\\0000\"\r\n"
    "\"cOuNt\"=\"FTDIBUS\\\\FOREIGN\\\\0000\"\r\n"
    "\"1\"=\"FTDIBUS\\\\B\\\\0000\"\r\n"
    "\"NEXTINSTANCE\"=\"FTDIBUS\\\\FOREIGN\\\\0000\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\A\\0000\\Device Parameters]\r\n"
    "\"PortName\"=\"COM9\"\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\B\\0000\\Device Parameters]\r\n"
    "\"PortName\"=\"COM7\"\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\FOREIGN\\0000\\Device Parameters]\r\n"
    "\"PortName\"=\"COM1\"\r\n";

TEST(PortDiscovery, TwoHandsetsAndAForeignPortWithEveryLogLine) {
  ScratchFolder folder;
  const platform::RegFileProvider registry(folder.Write("two.reg", kTwoHandsets));
  RecordingLog log;
  CPortDiscovery discovery;

  EXPECT_EQ(discovery.DiscoverPorts(registry, log), 2);
  EXPECT_EQ(Names(discovery.Candidates()), (std::vector<std::string>{"COM7", "COM9"}));
  for (const auto& c : discovery.Candidates()) {
    EXPECT_EQ(c.found, 0);
    EXPECT_EQ(c.baud_rate, 0);
  }
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             "found COM1 port\n",
                             "found COM7 port\n",
                             "found COM9 port\n",
                             "FTSER2K_QV_VZ\\Enum : \n",
                             "ADD FTDIPortPathInfo list - FTDIBUS\\A\\0000\n",
                             "ADD FTDIPortPathInfo list - FTDIBUS\\B\\0000\n",
                             "found in Registry, FTDI 2 port\n",
                             "FTDIBUS\\A\\0000\n",
                             "FTDIBUS\\B\\0000\n",
                             "@@ADD FTDI list - COM9\n",
                             "@@ADD FTDI list - COM7\n",
                             "found FTDI 2 port\n",
                             "COM9\n",
                             "COM7\n",
                             "found match FTDI-current port COM7 port\n",
                             "found match FTDI-current port COM9 port\n",
                             "search complete 2 port\n",
                             "COM7\n",
                             "COM9\n",
                         }));
  for (const auto& line : log.lines) {
    EXPECT_EQ(line.kind, platform::LOG_PLAIN);
    EXPECT_EQ(line.colour, line.text.rfind("@@ADD FTDI list", 0) == 0 ? platform::kColourError
                                                                        : platform::kColourBlack)
        << line.text;
  }
}

// Where a "PortName" is looked for, and what counts as a match.
const char kSearchRules[] =
    "REGEDIT4\n"
    "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n"
    "\"a\"=\"COM3\"\n\"b\"=\"COM4\"\n\"c\"=\"COM5\"\n\"d\"=\"COM6\"\n\"e\"=\"COM8\"\n"
    "\"f\"=\"COM11\"\n\"g\"=\"COM12\"\n\"h\"=\"COM13\"\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI\\Enum]\n"
    "\"0\"=\"OWN\"\n\"1\"=\"PROPS\"\n\"2\"=\"NESTED\"\n\"3\"=\"TWO\"\n\"4\"=\"CASE\"\n\"5\"=\"GONE\"\n"
    "\"6\"=\"DWORD\"\n\"7\"=\"NOT\\\\THERE\"\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI\\Other]\n"
    "\"x\"=\"DEEP\"\n"
    // The instance key's own PortName is not looked at.
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\OWN]\n"
    "\"PortName\"=\"COM3\"\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\OWN\\Empty]\n"
    // Below "Properties" nothing is found.
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\PROPS\\0000\\properties]\n"
    "\"PortName\"=\"COM4\"\n"
    // A PortName ends the search of its key: the one below it is not reached.
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\NESTED\\0000\\Device Parameters]\n"
    "\"portname\"=\"COM5\"\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\NESTED\\0000\\Device Parameters\\Below]\n"
    "\"PortName\"=\"COM6\"\n"
    // One instance, two subkeys, two ports.
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\TWO\\0000\\Device Parameters]\n"
    "\"PortName\"=\"COM11\"\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\TWO\\0001\\Device Parameters]\n"
    "\"PortName\"=\"COM12\"\n"
    // The comparison with the device map is exact.
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\CASE\\0000\\Device Parameters]\n"
    "\"PortName\"=\"com8\"\n"
    // Remembered by the driver, not present now.
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\GONE\\0000\\Device Parameters]\n"
    "\"PortName\"=\"COM99\"\n"
    // A PortName that holds no text is passed over for the next one.
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\DWORD\\0000\\Device Parameters]\n"
    "\"PortName\"=dword:00000001\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\DWORD\\0000\\Device Parameters\\x]\n"
    "\"PortName\"=\"COM13\"\n"
    // Every subkey of the driver service is read, depth-first search many levels down.
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\DEEP\\a\\b\\c]\n"
    "\"PortName\"=\"COM6\"\n";

TEST(PortDiscovery, PortNameSearchRules) {
  ScratchFolder folder;
  const platform::RegFileProvider registry(folder.Write("rules.reg", kSearchRules));
  RecordingLog log;
  CPortDiscovery discovery;

  EXPECT_EQ(discovery.DiscoverPorts(registry, log), 5);
  EXPECT_EQ(discovery.FTDIPortPathInfo(), (std::vector<std::string>{"OWN", "PROPS", "NESTED", "TWO", "CASE",
                                                                    "GONE", "DWORD", "NOT\\THERE", "DEEP"}));
  EXPECT_EQ(discovery.FtdiPorts(),
            (std::vector<std::string>{"COM5", "COM11", "COM12", "com8", "COM99", "COM13", "COM6"}));
  EXPECT_EQ(Names(discovery.Candidates()), (std::vector<std::string>{"COM5", "COM6", "COM11", "COM12", "COM13"}));
  // "Properties" is named in the log but not entered.
  const auto texts = log.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "properties\n"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "FTSER2K_QV_VZ\\Other : \n"), texts.end());
}

TEST(PortDiscovery, EachRunStartsFromEmptyLists) {
  ScratchFolder folder;
  const auto file = folder.Write("live.reg", kTwoHandsets);
  const platform::RegFileProvider registry(file);
  RecordingLog log;
  CPortDiscovery discovery;
  ASSERT_EQ(discovery.DiscoverPorts(registry, log), 2);
  discovery.Candidates()[0].found = 1;

  // No driver service, and no file at all: nothing of the earlier run survives.
  folder.Write("live.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n\"a\"=\"COM7\"\n");
  log.lines.clear();
  EXPECT_EQ(discovery.DiscoverPorts(registry, log), 0);
  EXPECT_TRUE(discovery.Candidates().empty());
  EXPECT_TRUE(discovery.FTDIPortPathInfo().empty());
  EXPECT_TRUE(discovery.FtdiPorts().empty());
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"found COM7 port\n", "found in Registry, FTDI 0 port\n",
                                                   "found FTDI 0 port\n", "search complete 0 port\n"}));

  std::filesystem::remove(file);
  EXPECT_EQ(discovery.DiscoverPorts(registry, log), 0);

  ASSERT_EQ(discovery.DiscoverPorts(platform::RegFileProvider(folder.Write("again.reg", kTwoHandsets)), log), 2);
  discovery.Clear();
  EXPECT_TRUE(discovery.Candidates().empty());
  EXPECT_TRUE(discovery.FTDIPortPathInfo().empty());
  EXPECT_TRUE(discovery.FtdiPorts().empty());
}

#ifndef _WIN32  // sysfs is Linux only
// The same algorithm finds the handset on a Linux machine: an FTDI converter is the
// candidate; a CDC-ACM modem, a built-in UART and a Bluetooth tty exist but are not.
TEST(PortDiscovery, FindsTheFtdiConverterInSysfs) {
  ScratchFolder folder;
  regtest::FakeSysfs sysfs(folder.Path());
  sysfs.AddFtdiTty(sysfs.AddUsbDevice("1-1", 0x0403, 0x6001, "FT232R USB UART"), 0, "ttyUSB0");
  sysfs.AddAcmTty(sysfs.AddUsbDevice("1-2", 0x1234, 0x5678, "Velmora VZ USB Modem"), 0, "ttyACM0");
  sysfs.AddPlatformUart("ttyS0", 4);
  sysfs.AddRfcommTty(sysfs.AddUsbDevice("1-4", 0x8087, 0x0a2b, "Bluetooth"), "rfcomm0");

  RecordingLog log;
  CPortDiscovery discovery;
  EXPECT_EQ(discovery.DiscoverPorts(platform::SysfsRegistryProvider(folder.Path(), {}), log), 1);
  EXPECT_EQ(Names(discovery.Candidates()), (std::vector<std::string>{"ttyUSB0"}));
  EXPECT_EQ(discovery.FTDIPortPathInfo(), (std::vector<std::string>{"FTDIBUS\\VID_0403+PID_6001+1-1:1.0\\0000"}));

  // Narrowed to other USB ids, the converter is not the handset's.
  EXPECT_EQ(discovery.DiscoverPorts(platform::SysfsRegistryProvider(folder.Path(), {{0x0403, 0x6015}}), log), 0);
}
#endif

TEST(ListSerialPorts, OrdersByPortNumberAndStopsAtAnUnreadableValue) {
  ScratchFolder folder;
  RecordingLog log;
  const struct {
    const char* name;
    std::string values;
    std::vector<std::string> ports;
  } cases[] = {
      {"numbers", "\"a\"=\"COM10\"\n\"b\"=\"COM2\"\n\"c\"=\"COM1\"\n", {"COM1", "COM2", "COM10"}},
      // Names without a number after three characters count as 0: they come first, in the
      // order the exchange sort leaves them.
      {"no number", "\"a\"=\"COM3\"\n\"b\"=\"ttyUSB1\"\n\"c\"=\"ttyUSB0\"\n\"d\"=\"XY\"\n",
       {"ttyUSB1", "ttyUSB0", "XY", "COM3"}},
      {"unreadable", "\"a\"=\"COM4\"\n\"b\"=dword:00000001\n\"c\"=\"COM1\"\n", {"COM4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file =
        folder.Write("list.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n" + c.values);
    EXPECT_EQ(devlink::ListSerialPorts(platform::RegFileProvider(file), log), c.ports);
  }
  EXPECT_TRUE(log.lines.empty());
}

TEST(ListSerialPorts, HoldsAtMost255Ports) {
  ScratchFolder folder;
  std::string values;
  for (int i = 300; i >= 1; --i) values += "\"v" + std::to_string(i) + "\"=\"COM" + std::to_string(i) + "\"\n";
  const auto file =
      folder.Write("many.reg", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\n" + values);
  RecordingLog log;
  const auto ports = devlink::ListSerialPorts(platform::RegFileProvider(file), log);
  ASSERT_EQ(ports.size(), devlink::kMaxSerialPorts);
  EXPECT_EQ(ports.front(), "COM46");  // the first 255 listed are COM300 down to COM46
  EXPECT_EQ(ports.back(), "COM300");
}

TEST(MarkCandidatePort, MarksTheCandidateUnderTestWhileThePortIsNotFixed) {
  const struct {
    const char* name;
    bool port_fixed;
    int attempt;
    int count;
    std::vector<int> found;  // per candidate
  } cases[] = {
      {"first pass", false, 1, 3, {0, 1, 0}},
      {"later pass", false, 5, 3, {0, 0, 1}},
      {"port fixed", true, 1, 3, {0, 0, 0}},
      {"no candidates counted", false, 1, 0, {0, 0, 0}},
      {"count larger than the list", false, 4, 5, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<port_info_s> candidates{{0, "COM1", 0}, {0, "COM2", 0}, {0, "COM3", 0}};
    devlink::MarkCandidatePort(candidates, c.port_fixed, c.attempt, c.count, 460800);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      EXPECT_EQ(candidates[i].found, c.found[i]) << i;
      EXPECT_EQ(candidates[i].baud_rate, c.found[i] ? 460800 : 0) << i;
    }
  }
}

}  // namespace
