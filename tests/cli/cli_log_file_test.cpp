// --log FILE and the station's --record FILE where others could have planted something: each
// is appended to a regular file of this user's, in a folder no one else may write to; anything
// else is refused at once with a sentence that says what was found, and left as it was.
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
  RunResult Record(const fs::path& record) {
    return RunCli({"--all", "--registry", registry_.string(), "--record", record.string(), firmware_}, dir_, 30s);
  }
  std::string firmware_;
};

TEST_F(CliLogFileTest, PlantedThingsInTheLogsOrRecordsPlaceAreRefusedAndLeftAlone) {
  const fs::path victim = dir_ / "victim";
  fs::path base;  // a folder for each use, where the cases plant their things
  struct Case {
    const char* name;
    std::function<fs::path()> plant;  // returns the log's path
    std::string said;                 // after "the log file PATH" (WHAT: "log" or "record")
    bool needsRoot;                   // only root can give a file to another user
  };
  const std::vector<Case> cases = {
      {"a link to another file",
       [&] {
         fs::create_symlink(victim, base / "link.log");
         return base / "link.log";
       },
       " is a symbolic link; a WHAT is never written through a link", false},
      {"a FIFO that nobody reads",
       [&] {
         EXPECT_EQ(::mkfifo((base / "fifo.log").c_str(), 0600), 0);
         return base / "fifo.log";
       },
       " is a FIFO (a named pipe), not a file", false},
      {"a device", [] { return fs::path("/dev/null"); }, " is a device, not a file", false},
      {"a folder",
       [&] {
         fs::create_directory(base / "folder.log");
         return base / "folder.log";
       },
       " is a folder, not a file", false},
      {"another user's file",
       [&] {
         fs::copy_file(victim, base / "theirs.log");
         EXPECT_EQ(::chown((base / "theirs.log").c_str(), 65534, 65534), 0);
         return base / "theirs.log";
       },
       " belongs to another user; it is left as it is", true},
      {"a folder others may write to",
       [&] {
         fs::create_directory(base / "open");
         fs::permissions(base / "open", fs::perms::all);
         fs::copy_file(victim, base / "open" / "upgrade.log");
         return base / "open" / "upgrade.log";
       },
       " is in a folder that other users may write to; a WHAT is only written where no one else can replace it",
       false},
  };
  for (const char* what : {"log", "record"}) {
    base = dir_ / what;
    fs::create_directory(base);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(what) + ": " + c.name);
      if (c.needsRoot && ::geteuid() != 0) continue;
      fs::remove(victim);
      std::ofstream(victim) << "another file\n";
      const fs::path path = c.plant();
      const bool log = std::string(what) == "log";
      const RunResult r = log ? Run(path) : Record(path);
      EXPECT_EQ(r.exitCode, 2) << r.err;
      std::string said = c.said;
      if (const auto at = said.find("WHAT"); at != std::string::npos) said.replace(at, 4, what);
      EXPECT_NE(r.err.find("vzmini-cli: the " + std::string(what) + " file " + path.string() + said + "\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(ReadText(victim), "another file\n");
      if (fs::is_regular_file(path)) {
        EXPECT_EQ(ReadText(path), "another file\n");
      }
    }
  }
  const RunResult dash = Record("-");
  EXPECT_EQ(dash.exitCode, 2) << dash.err;
  EXPECT_NE(dash.err.find("vzmini-cli: the record file must be a file: - is not taken for standard output\n"),
            std::string::npos)
      << dash.err;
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
