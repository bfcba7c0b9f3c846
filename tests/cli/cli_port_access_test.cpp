// vzmini-cli on a port this user may not open: the log and the end of the run say how to get
// access (the udev rule or the group). Root opens any device, so as root the program runs as
// nobody.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware_file.h"
#include "sim_handset.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kSetpriv[] = "/usr/bin/setpriv";

class CliPortAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vzmini-cli-access-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Readable and writable by whoever the program runs as.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_TRUE(fs::create_directory(dir_ / "config"));
    ASSERT_EQ(chmod((dir_ / "config").c_str(), 0777), 0);
    firmware_ = dir_ / "VZM_v2.15_test.stf";
    WriteFile(firmware_, MakeImage(64 * 1024));
    ASSERT_EQ(chmod(firmware_.c_str(), 0644), 0);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    fs::remove_all(dir_);
  }

  // Runs vzmini-cli with `args`, as nobody when this test runs as root.
  int Run(const std::vector<std::string>& args, std::string& err) {
    std::string program = VZMINI_CLI_PATH;
    std::vector<std::string> all;
    if (geteuid() == 0) {
      program = kSetpriv;
      all = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", VZMINI_CLI_PATH};
    }
    all.insert(all.end(), args.begin(), args.end());
    const fs::path errFile = dir_ / "cli.err";
    const pid_t pid = Spawn(program, all, (dir_ / "cli.out").string(), errFile.string(), (dir_ / "config").string());
    const int code = pid < 0 ? -1 : WaitFor(pid, 60s);
    err = ReadText(errFile);
    return code;
  }

  fs::path dir_, firmware_;
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(CliPortAccessTest, ARefusedPortNamesTheUdevRuleInTheLogAndAtTheEnd) {
  if (geteuid() == 0) {
    if (access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs setpriv to run as nobody";
    std::string err;
    if (Run({"--version"}, err) != 0) GTEST_SKIP() << "nobody cannot run vzmini-cli from here: " << err;
  }
  char name[256] = {};
  ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
  const std::string port = name;
  ASSERT_EQ(chmod(port.c_str(), 0000), 0);

  std::string err;
  const int code = Run({"--port", port, "--time-scale", "0.05", "--log", "-", firmware_.string()}, err);

  EXPECT_NE(code, 0) << err;
  const std::string hint =
      "permission denied on " + port + ": install the udev rule (see README, \"Access to the port\") or join the "
      "dialout group";
  EXPECT_NE(err.find("[CCom] " + hint), std::string::npos) << "the log line\n" << err;
  EXPECT_NE(err.find("vzmini-cli: " + hint + "\n"), std::string::npos) << "the last word\n" << err;
}

}  // namespace
}  // namespace test
