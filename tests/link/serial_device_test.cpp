// The serial device on a pseudo-terminal: what its line settings leave on the terminal, read
// back from the master side, and the error numbers of a failed open. A pseudo-terminal forces
// 8 data bits and clears PARENB whatever it is told, so parity shows in INPCK (checking on)
// and PARODD, which it keeps.
#include <gtest/gtest.h>
#include <termios.h>

#include "platform/serial_device.h"
#include "pty_pair.h"
#include "termios2_probe.h"

namespace {

using platform::LineSettings;
using platform::SerialDevice;

struct SettingsCase {
  const char* name;
  LineSettings before;  // applied first
  LineSettings after;   // then this; the read-back must show `expect*`
  bool expectParity;
  bool expectOdd;
  bool expectStopBits2;
};

class LineSettingsCases : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(LineSettingsCases, ReadBackFromTheOtherSide) {
  const SettingsCase& c = GetParam();
  vztest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SerialDevice device;
  ASSERT_TRUE(device.Open(pty.SlavePath()).Ok());
  ASSERT_TRUE(device.Configure(c.before).Ok());
  ASSERT_TRUE(device.Configure(c.after).Ok());

  vztest::LineReadBack line;
  ASSERT_TRUE(vztest::ReadLineSettings(pty.Master(), line));
  EXPECT_EQ(line.outputSpeed, c.after.speed);
  EXPECT_EQ(line.inputSpeed, c.after.speed);
  EXPECT_EQ((line.iflag & INPCK) != 0, c.expectParity) << "parity checking follows parity";
  if (c.expectParity) {
    EXPECT_EQ((line.cflag & PARODD) != 0, c.expectOdd);
  }
  EXPECT_EQ((line.cflag & CSTOPB) != 0, c.expectStopBits2);
  EXPECT_NE(line.cflag & CRTSCTS, 0u);
  EXPECT_EQ(line.lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode";
  EXPECT_EQ(line.iflag & (IXON | IXOFF | ICRNL), 0u) << "no XON/XOFF, no translation";
}

const LineSettings kPlain{115200, 8, "NONE", 1};

INSTANTIATE_TEST_SUITE_P(
    SerialDevice, LineSettingsCases,
    ::testing::Values(
        SettingsCase{"Plain115200", kPlain, kPlain, false, false, false},
        SettingsCase{"Exact460800", kPlain, {460800, 8, "NONE", 1}, false, false, false},
        SettingsCase{"OddSpeed250000", kPlain, {250000, 8, "NONE", 1}, false, false, false},
        SettingsCase{"BackFromOddSpeed", {250000, 8, "NONE", 1}, kPlain, false, false, false},
        SettingsCase{"EvenSevenBitsTwoStops", kPlain, {115200, 7, "EVEN", 2}, true, false, true},
        SettingsCase{"Odd", kPlain, {115200, 8, "ODD", 1}, true, true, false},
        SettingsCase{"NoneClearsEven", {115200, 8, "EVEN", 1}, kPlain, false, false, false},
        // Parity names are exact and case-sensitive; stop bits other than 1 and 2 change nothing.
        SettingsCase{"LowerCaseNameLeavesParity", {115200, 8, "EVEN", 1}, {115200, 8, "none", 1}, true, false, false},
        SettingsCase{"UnknownNameLeavesNoParity", kPlain, {115200, 8, "Odd", 1}, false, false, false},
        SettingsCase{"StopBitsZeroLeavesTwo", {115200, 8, "NONE", 2}, {115200, 8, "NONE", 0}, false, false, true},
        SettingsCase{"StopBitsThreeLeavesOne", kPlain, {115200, 8, "NONE", 3}, false, false, false}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

TEST(SerialDevice, RefusedSettingsAreInvalidParameter) {
  vztest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SerialDevice device;
  ASSERT_TRUE(device.Open(pty.SlavePath()).Ok());
  EXPECT_EQ(device.Configure({115200, 9, "NONE", 1}).code, platform::syserr::kInvalidParameter);
  EXPECT_EQ(device.Configure({0, 8, "NONE", 1}).code, platform::syserr::kInvalidParameter);
  EXPECT_EQ(device.SetSpeed(0).code, platform::syserr::kInvalidParameter);
}

TEST(SerialDevice, OpenFailuresCarryTheWindowsNumberAndTheErrno) {
  SerialDevice device;
  platform::SerialStatus missing = device.Open("/dev/ttyVZ-no-such-port");
  EXPECT_EQ(missing.code, platform::syserr::kFileNotFound);
  EXPECT_EQ(missing.errnum, ENOENT);
  EXPECT_EQ(device.Open("/dev/null").code, platform::syserr::kInvalidFunction) << "not a terminal";
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.SetSpeed(115200).code, platform::syserr::kInvalidHandle);
}

}  // namespace
