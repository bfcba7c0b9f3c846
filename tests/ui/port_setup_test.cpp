// The port setup dialog's lists (the preset selection, what OK hands on) and the log view's cap.
#include <gtest/gtest.h>

#include "platform/serial_device.h"
#include "ui/log_cap.h"
#include "ui/port_setup.h"

namespace {

TEST(PortSetupTest, PresetSelection) {
  struct Case {
    std::vector<std::string> ports;
    std::string preset;
    std::size_t selection;
  };
  const std::vector<std::string> three{"ttyS0", "ttyUSB0", "ttyUSB1"};
  const Case cases[] = {
      {three, "", 0},                          // no preset: the first entry
      {three, "ttyUSB1", 2},                   // the equal entry
      {three, platform::SerialDevicePath("ttyUSB0"), 1},  // the device path's prefix dropped
      {three, "ttyusb0", 0},                   // compared exactly
      {{"COM3", "COM7", "COM3"}, "COM3", 2},   // the last equal entry
      {{}, "COM3", 0},                         // no ports at all
  };
  for (const Case& c : cases) {
    const ui::PortSetupLists lists = ui::MakePortSetupLists(c.ports, c.preset, "");
    EXPECT_EQ(lists.ports, c.ports);
    EXPECT_EQ(lists.portSelection, c.selection) << c.preset;
  }
}

TEST(PortSetupTest, BaudListAndChoice) {
  EXPECT_EQ(ui::MakePortSetupLists({}, "", "").bauds, (std::vector<std::string>{"115200", "460800"}));
  EXPECT_EQ(ui::MakePortSetupLists({}, "", "").baudSelection, 0u);
  EXPECT_EQ(ui::MakePortSetupLists({}, "", "460800").baudSelection, 1u);
  EXPECT_EQ(ui::MakePortSetupLists({}, "", "9600").baudSelection, 0u);

  const msg::PortChoice choice = ui::PortChoiceFromTexts("ttyUSB0", "115200");
  EXPECT_EQ(choice.portName, "ttyUSB0");
  EXPECT_EQ(choice.baudRate, 115200);
  EXPECT_EQ(ui::PortChoiceFromTexts("", "").baudRate, 0);
}

TEST(LogCapTest, TrimsTheOldestLinesInBlocks) {
  ui::LogCap cap(4, 2);
  const std::size_t lengths[] = {10, 20, 30, 40, 50};
  for (std::size_t length : lengths) EXPECT_EQ(cap.Appended(length), 0u);  // up to cap + block - 1
  EXPECT_EQ(cap.Appended(60), 30u);  // the 6th drops the oldest two: 10 + 20
  EXPECT_EQ(cap.Lines(), 4u);
  EXPECT_EQ(cap.Appended(70), 0u);
  EXPECT_EQ(cap.Appended(80), 70u);  // 30 + 40
  cap.Cleared();
  EXPECT_EQ(cap.Lines(), 0u);
  EXPECT_EQ(cap.Appended(5), 0u);
}

}  // namespace
