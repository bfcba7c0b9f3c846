// --log FILE where others could have planted something: the log is appended to a regular file
// of this user's, in a folder no one else may write to; anything else is refused at once with
// a sentence that says what was found, and left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli_run.h"
#include "sim_handset.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CliLogFileTest : public CliScratchTest {
 protected:
  void SetUp() override {
    CliScratchTest::SetUp();
    firmware_ = (dir_ / "VZM_v2.15_test.stf").string();
    WriteTestFirmware(firmware_);
    // No handset: a run whose log is taken ends after its search with status 3.
    std::ofstream(registry_) << "Windows Registry Editor Version 5.00\r\n";
  }
  RunResult Run(const fs::path& log) {
    return RunCli({"--registry", registry_.string(), "--time-scale", "0.05", "--log", log.string(), firmware_},
                  dir_, 30s);
  }
  std::string firmware_;
};

TEST_F(CliLogFileTest, PlantedThingsInTheLogsPlaceAreRefusedAndLeftAlone) {
  const fs::path victim = dir_ / "victim";
  struct Case {
    const char* name;
    std::function<fs::path()> plant;  // returns the log's path
    const char* said;                 // after "the log file PATH"
    bool needsRoot;                   // only root can give a file to another user
  };
  const std::vector<Case> cases = {
      {"a link to another file",
       [&] {
         fs::create_symlink(victim, dir_ / "link.log");
         return dir_ / "link.log";
       },
       " is a symbolic link; a log is never written through a link", false},
      {"a FIFO that nobody reads",
       [&] {
         EXPECT_EQ(::mkfifo((dir_ / "fifo.log").c_str(), 0600), 0);
         return dir_ / "fifo.log";
       },
       " is a FIFO (a named pipe), not a file", false},
      {"a device", [] { return fs::path("/dev/null"); }, " is a device, not a file", false},
      {"a folder",
       [&] {
         fs::create_directory(dir_ / "folder.log");
         return dir_ / "folder.log";
       },
       " is a folder, not a file", false},
      {"another user's file",
       [&] {
         fs::copy_file(victim, dir_ / "theirs.log");
         EXPECT_EQ(::chown((dir_ / "theirs.log").c_str(), 65534, 65534), 0);
         return dir_ / "theirs.log";
       },
       " belongs to another user; it is left as it is", true},
      {"a folder others may write to",
       [&] {
         fs::create_directory(dir_ / "open");
         fs::permissions(dir_ / "open", fs::perms::all);
         fs::copy_file(victim, dir_ / "open" / "upgrade.log");
         return dir_ / "open" / "upgrade.log";
       },
       " is in a folder that other users may write to; a log is only written where no one else can replace it",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;
    fs::remove(victim);
    std::ofstream(victim) << "another file\n";
    const fs::path log = c.plant();
    const RunResult r = Run(log);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("vzmini-cli: the log file " + log.string() + c.said + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(ReadText(victim), "another file\n");
    if (fs::is_regular_file(log)) EXPECT_EQ(ReadText(log), "another file\n");
  }
}

TEST_F(CliLogFileTest, TheLogIsAppendedToInAFolderOfItsOwnerOrASharedOneWithTheStickyBit) {
  fs::create_directory(dir_ / "shared");
  fs::permissions(dir_ / "shared", fs::perms::all | fs::perms::sticky_bit);
  for (const fs::path& log : {dir_ / "upgrade.log", dir_ / "shared" / "upgrade.log"}) {
    SCOPED_TRACE(log.string());
    std::ofstream(log) << "an earlier run\n";
    const RunResult r = Run(log);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    const std::string text = ReadText(log);
    EXPECT_EQ(text.rfind("an earlier run\n", 0), 0u) << "appended to, not emptied";
    EXPECT_GT(text.size(), std::string("an earlier run\n").size()) << "this run's lines follow";
  }
}

}  // namespace
}  // namespace test
