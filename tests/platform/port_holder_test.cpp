// Who holds a device, read from a lock table and process folders the test writes: only an
// exclusive advisory lock (flock) on the device's own node names a holder, and this process
// is never its own port's holder. And the words that name one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/port_holder.h"

namespace {

namespace fs = std::filesystem;
using platform::PortHolder;

// Builds a fake tree in a per-process temp folder: a regular file standing for the device, and a
// proc folder standing for /proc.
class PortHolderTable : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vz_port_holder_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "proc");
    device_ = dir_ / "ttyUSB0";
    std::ofstream(device_) << "";
    struct stat info {};
    ASSERT_EQ(::stat(device_.c_str(), &info), 0);
    // Major and minor in two-digit hex, the inode in decimal. otherNode_ has the same device but
    // inode + 1, a node that is not the device's.
    node_ = platform::StrFormat("%02x:%02x:%llu", ::major(info.st_dev), ::minor(info.st_dev),
                                static_cast<unsigned long long>(info.st_ino));
    otherNode_ = platform::StrFormat("%02x:%02x:%llu", ::major(info.st_dev), ::minor(info.st_dev),
                                     static_cast<unsigned long long>(info.st_ino) + 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // proc is rebuilt on every call so no case sees another case's files; the comm file is written
  // only for a non-empty command.
  void WriteProc(const std::vector<std::string>& locks, int pid, const std::string& command) {
    fs::remove_all(dir_ / "proc");
    fs::create_directories(dir_ / "proc");
    std::ofstream table(dir_ / "proc" / "locks");
    for (const std::string& line : locks) table << line << '\n';
    if (command.empty()) return;
    fs::create_directories(dir_ / "proc" / std::to_string(pid));
    std::ofstream(dir_ / "proc" / std::to_string(pid) / "comm") << command << '\n';
  }
  std::optional<PortHolder> Find(const fs::path& path) const {
    // FindPortHolder gets the fake proc root instead of the system's.
    return platform::FindPortHolder(path.string(), (dir_ / "proc").string());
  }

  fs::path dir_, device_;
  std::string node_, otherNode_;
};

TEST_F(PortHolderTable, OnlyAnExclusiveFlockOnTheDeviceNamesAHolder) {
  const std::string self = std::to_string(::getpid());
  struct Case {
    const char* label;
    std::vector<std::string> locks;
    std::optional<int> pid;  // the holder expected
    std::string command;     // its comm file; none when empty
  };
  // Only the FLOCK ADVISORY WRITE lines naming node_ yield a holder. POSIX and OFDLCK locks,
  // shared READ flocks, another inode, a waiter's "->" line, an inode with junk after it,
  // malformed lines, this process's own id and an empty table yield none.
  const Case cases[] = {
      {"flock_write", {"1: FLOCK  ADVISORY  WRITE 4242 " + node_ + " 0 EOF"}, 4242, "vzmini-cli"},
      {"after_other_lines",
       {"1: POSIX  ADVISORY  WRITE 17 " + node_ + " 0 EOF", "2: FLOCK  ADVISORY  WRITE 18 " + otherNode_ + " 0 EOF",
        "garbage", "3: FLOCK  ADVISORY  WRITE 4242 " + node_ + " 0 EOF"},
       4242,
       "minicom"},
      {"without_a_command_name", {"1: FLOCK  ADVISORY  WRITE 4242 " + node_ + " 0 EOF"}, 4242, ""},
      // The owner lives in a pid namespace this process cannot see.
      {"owner_not_visible", {"1: FLOCK  ADVISORY  WRITE 0 " + node_ + " 0 EOF"}, 0, ""},
      {"posix_record_lock", {"1: POSIX  ADVISORY  WRITE 4242 " + node_ + " 0 EOF"}, std::nullopt, "x"},
      {"open_file_description_lock", {"1: OFDLCK ADVISORY  WRITE -1 " + node_ + " 0 EOF"}, std::nullopt, "x"},
      {"shared_flock", {"1: FLOCK  ADVISORY  READ  4242 " + node_ + " 0 EOF"}, std::nullopt, "x"},
      {"another_inode", {"1: FLOCK  ADVISORY  WRITE 4242 " + otherNode_ + " 0 EOF"}, std::nullopt, "x"},
      {"a_waiter_holds_nothing", {"1: -> FLOCK  ADVISORY  WRITE 4242 " + node_ + " 0 EOF"}, std::nullopt, "x"},
      {"inode_with_trailing_junk", {"1: FLOCK  ADVISORY  WRITE 4242 " + node_ + "x 0 EOF"}, std::nullopt, "x"},
      {"malformed", {"1: FLOCK  ADVISORY  WRITE", "FLOCK WRITE 4242 " + node_}, std::nullopt, "x"},
      {"this_process", {"1: FLOCK  ADVISORY  WRITE " + self + " " + node_ + " 0 EOF"}, std::nullopt, "x"},
      {"empty_table", {}, std::nullopt, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cases with no holder still get comm "x" under pid 4242, so an empty result cannot come from
    // a missing comm file.
    WriteProc(c.locks, c.pid.value_or(4242), c.command);
    const std::optional<PortHolder> holder = Find(device_);
    ASSERT_EQ(holder.has_value(), c.pid.has_value());
    if (!holder) continue;
    EXPECT_EQ(holder->pid, *c.pid);
    // For pid 0, the owner hidden in another namespace, no command is expected.
    EXPECT_EQ(holder->command, *c.pid > 0 ? c.command : "");
  }
}

TEST_F(PortHolderTable, ALinkIsFollowedAndAMissingDeviceHasNoHolder) {
  WriteProc({"1: FLOCK  ADVISORY  WRITE 4242 " + node_ + " 0 EOF"}, 4242, "vzmini-cli");
  // The link resolves to the device's node, so the holder is found through it; a path that does
  // not exist gives no holder.
  fs::create_symlink(device_, dir_ / "phone-tty");
  const std::optional<PortHolder> holder = Find(dir_ / "phone-tty");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, 4242);
  EXPECT_FALSE(Find(dir_ / "no-such-tty"));
}

TEST(PortInUseText, NamesWhatIsKnownOfTheHolder) {
  // A known name and pid both appear in the parentheses, a pid alone appears without a name, and a
  // default PortHolder or no holder gives the bare sentence.
  EXPECT_EQ(platform::PortInUseText("ttyUSB0", PortHolder{1234, "vzmini-cli"}),
            "ttyUSB0 is in use by another program (vzmini-cli, process 1234)");
  EXPECT_EQ(platform::PortInUseText("ttyUSB0", PortHolder{1234, ""}), "ttyUSB0 is in use by another program (process 1234)");
  EXPECT_EQ(platform::PortInUseText("ttyUSB0", PortHolder{}), "ttyUSB0 is in use by another program");
  EXPECT_EQ(platform::PortInUseText("ttyUSB0", std::nullopt), "ttyUSB0 is in use by another program");
}

}  // namespace
