// Opening the port: results, log lines, speeds read back from the other side of the
// pseudo-terminal, and a port that is busy or not permitted for an unprivileged user.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "ccom_fixture.h"
#include "platform/access_refusals.h"
#include "platform/serial_device.h"
#include "pty_pair.h"
#include "termios2_probe.h"

// Lets RunAsNobody copy this process's environment into the child.
extern char** environ;

namespace {

using vztest::CComTest;

// Reads the speed from the master side of the pair. It gives 0 when the read fails or the input
// and output speeds differ, so either case fails the speed checks.
std::uint32_t MasterSpeed(const vztest::PtyPair& pty) {
  vztest::LineReadBack line;
  if (!vztest::ReadLineSettings(pty.Master(), line) || line.inputSpeed != line.outputSpeed) return 0;
  return line.outputSpeed;
}

TEST_F(CComTest, MissingPortReportsTwoAndLogsTheReason) {
  // The full path and the bare name must both fail the same way and log the same reason.
  for (const std::string name : {"/dev/ttyVZ-missing", "ttyVZ-missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(OpenAndWait(name), platform::syserr::kFileNotFound);
    ASSERT_TRUE(recorder.WaitUntil([](const vztest::PortRecorder& r) {
      return r.HasLogContaining("ttyVZ-missing: No such file or directory (errno 2)");
    }));
    EXPECT_FALSE(com.IsOpen());
  }
  const std::vector<std::string> lines = recorder.LogLinesCopy();
  EXPECT_EQ(lines.front(), "ttyVZ-missing Port open fail - CreateFile fail GetLastError[2]\n") << "log names drop /dev/";
}

TEST_F(CComTest, GoodPortOpensAtTheExactSpeedAndChangesIt) {
  vztest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  ASSERT_EQ(OpenAndWait(pty.SlavePath(), 115200), 0);
  EXPECT_TRUE(com.IsOpen());
  EXPECT_EQ(MasterSpeed(pty), 115200u);

  EXPECT_TRUE(com.PortModifyBaudrate(460800));
  EXPECT_EQ(MasterSpeed(pty), 460800u);
  EXPECT_EQ(com.BaudRate(), 460800u);
  EXPECT_TRUE(com.IsOpen()) << "the speed changes in place";

  EXPECT_TRUE(com.Close());
  EXPECT_FALSE(com.IsOpen());
  // Reopening at the new speed shows that the speed is applied again on open.
  ASSERT_EQ(OpenAndWait(pty.SlavePath(), 460800), 0) << "a new Open may follow a Close at once";
  EXPECT_EQ(MasterSpeed(pty), 460800u);
}

TEST_F(CComTest, RefusedSettingsLeaveTheDeviceOpenForTheWorkerToClose) {
  vztest::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  // A byte size of 9 is refused with kInvalidParameter, which is 87 in the log. The device is
  // still opened, and only Close releases it.
  EXPECT_EQ(OpenAndWait(pty.SlavePath(), 115200, 9), platform::syserr::kInvalidParameter);
  ASSERT_TRUE(recorder.WaitUntil([](const vztest::PortRecorder& r) {
    return r.HasLogContaining(" Serial setup Fail - SetCommState fail GetLastError[87] ");
  }));
  EXPECT_TRUE(com.IsOpen());
  EXPECT_TRUE(com.Close());
  EXPECT_FALSE(com.IsOpen());
}

TEST_F(CComTest, SpeedChangeOnAClosedPortRetriesThenFails) {
  EXPECT_FALSE(com.PortModifyBaudrate(460800));
  // A closed port has no handle, so the log carries error 6.
  EXPECT_TRUE(recorder.HasLogContaining("[460800] PortModifyBaudrate fail - SetCommState fail GetLastError[6] "));
  EXPECT_FALSE(com.IsOpen());
}

// Close on a port that was never opened returns true and sets the receive mode back to line mode.
TEST_F(CComTest, CloseOnAClosedPortResets) {
  com.SetReceiveMode(CCom::kFrameMode);
  EXPECT_TRUE(com.Close());
  EXPECT_EQ(com.ReceiveMode(), CCom::kLineMode);
}

// ---- Opening as an unprivileged user ----
//
// Root ignores a terminal's exclusive flag and its permissions, so the second opener is this
// test program run again as nobody, with the paths in the environment.

constexpr const char kBusyPathVariable[] = "VZ_TEST_BUSY_PORT";
// Each of these variables carries a path from the root parent to the child run as nobody. The
// child skips when either is missing.
constexpr const char kDeniedPathVariable[] = "VZ_TEST_DENIED_PORT";

TEST_F(CComTest, UnprivilegedOpenerSide) {
  const char* busy = std::getenv(kBusyPathVariable);
  const char* denied = std::getenv(kDeniedPathVariable);
  if (!busy || !denied) GTEST_SKIP() << "runs only as the second opener of BusyAndDeniedPortsForAnUnprivilegedUser";

  // Both ports are refused with the same code. The log lines below are what tell a busy port from
  // one denied by its permissions.
  EXPECT_EQ(OpenAndWait(busy), platform::syserr::kAccessDenied);
  EXPECT_EQ(OpenAndWait(denied), platform::syserr::kAccessDenied);
  const std::string hint = std::string("[CCom] permission denied on ") + denied +
                           ": install the udev rule (see README, \"Access to the port\") or join the dialout group\n";
  ASSERT_TRUE(recorder.WaitUntil([&hint](const vztest::PortRecorder& r) {
    return r.HasLogContaining("is in use by another program") && r.HasLogContaining("but only its owner root may open it") &&
           r.HasLogContaining(hint);
  })) << ::testing::PrintToString(recorder.LogLinesCopy());
  EXPECT_EQ(platform::AccessRefusedDevices(), std::vector<std::string>{denied}) << "a busy port is no refusal";
}

// The extra entries go first, then the parent's environment. posix_spawn does not search PATH, so
// arguments[0] must be a full path. The function returns the child's exit status, or -1 when the
// spawn fails or the child does not exit normally.
int RunAsNobody(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> environment(extraEnvironment);
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  // The second run's leak check would need to trace itself, which nobody may not.
  environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CComTest, BusyAndDeniedPortsForAnUnprivilegedUser) {
  const std::string setpriv = "/usr/bin/setpriv";
  if (access(setpriv.c_str(), X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  // readlink does not terminate the path it writes; the zeroed buffer and the size minus one leave
  // room for the terminator.
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) GTEST_SKIP() << "cannot find this test program";
  const std::vector<std::string> asNobody = {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};

  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the second opener as nobody";
  std::vector<std::string> probe = asNobody;
  probe.insert(probe.end(), {"/usr/bin/test", "-x", self});
  // A probe run checks that nobody can execute this program, so the real run cannot fail for that
  // reason alone.
  if (RunAsNobody(probe, {}) != 0) GTEST_SKIP() << "nobody cannot run " << self << " from here";

  vztest::PtyPair busyPty;
  vztest::PtyPair deniedPty;
  ASSERT_TRUE(busyPty.Ok() && deniedPty.Ok());
  // Mode 0666 leaves the open held by this process as the only reason to refuse the busy port.
  // Mode 0600 leaves root's ownership as the only reason to refuse the denied one.
  ASSERT_EQ(chmod(busyPty.SlavePath().c_str(), 0666), 0);
  ASSERT_EQ(chmod(deniedPty.SlavePath().c_str(), 0600), 0);
  ASSERT_EQ(OpenAndWait(busyPty.SlavePath()), 0);

  std::vector<std::string> child = asNobody;
  child.insert(child.end(), {self, "--gtest_filter=CComTest.UnprivilegedOpenerSide"});
  // The child runs only UnprivilegedOpenerSide, and a zero exit means all of its checks passed.
  EXPECT_EQ(RunAsNobody(child, {std::string(kBusyPathVariable) + "=" + busyPty.SlavePath(),
                                std::string(kDeniedPathVariable) + "=" + deniedPty.SlavePath()}),
            0);

  EXPECT_TRUE(com.Close());
  ASSERT_EQ(OpenAndWait(busyPty.SlavePath()), 0) << "the exclusive flag went with the close";
}

}  // namespace
