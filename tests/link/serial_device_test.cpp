// The serial device on a pseudo-terminal: what its line settings leave on the terminal, read
// back from the master side, the error numbers of a failed open, and what a close does with
// bytes still on their way; plus the bounded wait for the output queue. A pseudo-terminal forces
// 8 data bits and clears PARENB whatever it is told, so parity shows in INPCK (checking on)
// and PARODD, which it keeps.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/port_holder.h"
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

// A port is never shared, not even by root, who passes TIOCEXCL: a second process is refused
// at once while the first holds the port, and sees who holds it without opening it.
struct SecondOpener {
  platform::SerialStatus status;
  int holderPid = -1;  // -1: no holder found
  bool noted = false;  // the refusal is among the held ports the process noted
};

// Opens `path` from a child process, which then closes it and ends.
SecondOpener OpenFromAnotherProcess(const std::string& path) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    SecondOpener seen;
    SerialDevice device;
    seen.status = device.Open(path);
    const std::optional<platform::PortHolder> holder = platform::FindPortHolder(path);
    if (holder) seen.holderPid = holder->pid;
    const std::vector<platform::HeldPort> held = platform::HeldPorts();
    seen.noted = held.size() == 1 && held[0].path == path && held[0].holder && held[0].holder->pid == ::getppid();
    device.Close();
    const bool sent = ::write(pipeFds[1], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen);
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipeFds[1]);
  SecondOpener seen;
  seen.status.code = -1;
  if (child > 0 && ::read(pipeFds[0], &seen, sizeof seen) != static_cast<ssize_t>(sizeof seen)) seen.status.code = -1;
  ::close(pipeFds[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return seen;
}

TEST(SerialDevice, AnotherProcessIsRefusedWhileThePortIsHeld) {
  vztest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SerialDevice device;
  ASSERT_TRUE(device.Open(pty.SlavePath()).Ok());

  const SecondOpener whileHeld = OpenFromAnotherProcess(pty.SlavePath());
  EXPECT_EQ(whileHeld.status.code, platform::syserr::kAccessDenied);
  EXPECT_EQ(whileHeld.status.errnum, EBUSY);
  EXPECT_EQ(whileHeld.holderPid, ::getpid());
  EXPECT_TRUE(whileHeld.noted);
  EXPECT_FALSE(platform::FindPortHolder(pty.SlavePath())) << "this process holds it, no other";

  device.Close();
  const SecondOpener afterClose = OpenFromAnotherProcess(pty.SlavePath());
  EXPECT_TRUE(afterClose.status.Ok()) << afterClose.status.errnum;
  EXPECT_EQ(afterClose.holderPid, -1);
  EXPECT_FALSE(afterClose.noted);
}

// Within one process a port may be opened again at once after a close, and while its close
// is still on its way on another thread the new open waits for it.
TEST(SerialDevice, ThisProcessReopensAfterItsOwnClose) {
  vztest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SerialDevice first;
  ASSERT_TRUE(first.Open(pty.SlavePath()).Ok());
  first.Close();
  ASSERT_TRUE(first.Open(pty.SlavePath()).Ok()) << "right after the close";

  std::thread closer([&first] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.Close();
  });
  SerialDevice second;
  const platform::SerialStatus reopened = second.Open(pty.SlavePath());
  closer.join();
  EXPECT_TRUE(reopened.Ok()) << reopened.errnum;
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(second.IsOpen());
}

// Closing: output the device still holds goes out first; a peer that takes nothing, or one
// that has gone, does not hold the close. A pseudo-terminal hands written bytes to the master
// at once (its output queue reads 0), but it keeps only 4095 of them in the master's unread
// input: the rest wait in a buffer that discarding the output on close throws away.
struct CloseCase {
  const char* name;
  std::size_t bytes;  // written before the close
  bool fillsThePty;   // more than a pty takes from a writer its master does not read (~13.8 KB)
  bool peerGone;      // the master closed before the close
};

class CloseCases : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseCases, WhatWasWrittenBeforeTheClose) {
  const CloseCase& c = GetParam();
  vztest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SerialDevice device;
  ASSERT_TRUE(device.Open(pty.SlavePath()).Ok());
  ASSERT_TRUE(device.Configure(kPlain).Ok());

  std::vector<std::uint8_t> data(c.bytes);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  // An abort already signalled ends the write where the pty has no more room.
  platform::WakePipe abort;
  ASSERT_TRUE(abort.Create().Ok());
  abort.Signal();
  std::size_t written = 0;
  device.WriteAll(data.data(), data.size(), abort, written);
  if (c.fillsThePty)
    ASSERT_LT(written, c.bytes);
  else
    ASSERT_EQ(written, c.bytes);
  if (c.peerGone) pty.CloseMaster();

  device.Close();  // a hang here is caught by the test's time limit
  EXPECT_FALSE(device.IsOpen());
  if (c.peerGone) return;
  const std::vector<std::uint8_t> received = pty.ReadSome(c.bytes, 2000);
  ASSERT_EQ(received.size(), written);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), data.begin()));
}

INSTANTIATE_TEST_SUITE_P(
    SerialDevice, CloseCases,
    ::testing::Values(CloseCase{"ACommandArrives", 22, false, false},
                      CloseCase{"MoreThanThePeerHoldsUnreadArrives", 8000, false, false},
                      CloseCase{"PeerThatNeverReadsDoesNotHoldTheClose", 64 * 1024, true, false},
                      CloseCase{"HungUpClosesAtOnce", 3000, false, true}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// The wait for the output queue, on queues the test plays: it ends when the queue is empty,
// at once when the device cannot be asked (hung up), and within its bound on a queue that
// never empties, however slow the line.
struct DrainCase {
  const char* name;
  std::vector<long> answers;  // what the queue says at each question (the last repeats); < 0 fails
  std::uint32_t speed;
  bool expectDrained;
  std::size_t expectQuestions;  // 0: at least two (it waited)
};

class DrainCases : public ::testing::TestWithParam<DrainCase> {
 protected:
  void SetUp() override { platform::Clock::SetTimeScale(0.1); }
  void TearDown() override { platform::Clock::SetTimeScale(1.0); }
};

TEST_P(DrainCases, EndsWhenEmptyFailedOrOverdue) {
  const DrainCase& c = GetParam();
  struct Outcome {
    bool drained = false;
    std::size_t questions = 0;
  };
  // On a thread of its own with everything it uses, so that a wait that never ends is
  // reported as a failure instead of holding the test.
  auto outcome = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> done = outcome->get_future();
  std::thread([answers = c.answers, speed = c.speed, outcome] {
    Outcome result;
    result.drained = platform::WaitForOutputDrain(
        [&](std::size_t& count) {
          const long answer = answers[std::min(result.questions, answers.size() - 1)];
          ++result.questions;
          if (answer < 0) return false;
          count = static_cast<std::size_t>(answer);
          return true;
        },
        speed);
    outcome->set_value(result);
  }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the wait did not end";
  const Outcome result = done.get();
  EXPECT_EQ(result.drained, c.expectDrained);
  if (c.expectQuestions)
    EXPECT_EQ(result.questions, c.expectQuestions);
  else
    EXPECT_GE(result.questions, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    SerialDevice, DrainCases,
    ::testing::Values(DrainCase{"EmptyAtOnce", {0}, 115200, true, 1},
                      DrainCase{"EmptiesWhileWaiting", {4096, 2048, 64, 0}, 115200, true, 4},
                      DrainCase{"HungUpIsNotWaitedFor", {-1}, 115200, false, 1},
                      DrainCase{"HangsUpWhileWaiting", {4096, 4096, -1}, 115200, false, 3},
                      DrainCase{"NeverEmpties", {4096}, 460800, false, 0},
                      // A megabyte at 300 bits per second would take over nine hours.
                      DrainCase{"NeverEmptiesOnASlowLine", {1'000'000}, 300, false, 0},
                      DrainCase{"NeverEmptiesAtAnUnknownSpeed", {4096}, 0, false, 0}),
    [](const ::testing::TestParamInfo<DrainCase>& info) { return info.param.name; });

}  // namespace
