/*
 * Tests OpenUserProfile's settings store: each title maps to one ".ini" file in a subfolder of
 * XDG_CONFIG_HOME, which every test points at a fresh per-process folder. Opening a title twice
 * gives the same store, writes reach the file right away and survive a reopen, damaged lines are
 * skipped while the rest still counts, and a FIFO in the file's place is replaced instead of read.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/user_profile.h"

namespace {

TEST(UserProfile, PersistsEntriesPerUserAndSharesOneStorePerTitle) {
  const auto home = std::filesystem::temp_directory_path() / ("vz-profile-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);

  auto first = platform::OpenUserProfile("Velmora VZ-MINI Upgrader (v1.0)");
  auto second = platform::OpenUserProfile("Velmora VZ-MINI Upgrader (v1.0)");
  // Compares the two handles themselves: one title shares one store.
  EXPECT_EQ(first, second);
  // An entry that is absent gives back the default passed in.
  EXPECT_EQ(first->GetInt("DEVELOPMENT", "DEV", 0), 0);
  EXPECT_TRUE(first->WriteString("COMPORT", "PORT", "ttyUSB0"));
  EXPECT_TRUE(first->WriteInt("COMPORT", "BAUDRATE", 460800));

  // Read while both handles are still open, so the writes must already be in the file.
  std::ifstream file(home / "QOVA" / "Velmora VZ-MINI Upgrader (v1.0).ini");
  std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(text.find("PORT=ttyUSB0"), std::string::npos);
  EXPECT_NE(text.find("BAUDRATE=460800"), std::string::npos);
  EXPECT_EQ(first->GetString("COMPORT", "PORT", ""), "ttyUSB0");

  // Both handles are dropped before reopening, so the reopen goes back to the file for the baud
  // rate.
  first.reset();
  second.reset();
  auto reopened = platform::OpenUserProfile("Velmora VZ-MINI Upgrader (v1.0)");
  EXPECT_EQ(reopened->GetInt("COMPORT", "BAUDRATE", 0), 460800);
  std::filesystem::remove_all(home);
}

}  // namespace

namespace {

class DamagedProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    home = std::filesystem::temp_directory_path() / ("vz-profile-damaged-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    // The folder is made first so each case can write the file before the profile opens it.
    std::filesystem::create_directories(home / "QOVA");
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(home); }
  std::filesystem::path File() const { return home / "QOVA" / (std::string(kTitle) + ".ini"); }

  static constexpr const char* kTitle = "Damaged Settings Test";
  std::filesystem::path home;
};

struct DamagedCase {
  const char* name;
  const char* text;
  const char* port;  // COMPORT/PORT as read
  int dev;           // DEVELOPMENT/DEV as read
};

// Lines the file reader cannot take are left out; the rest still counts, and a write of the
// port reads back afterwards (an entry marked '!' used to refuse it).
TEST_F(DamagedProfile, ReadableEntriesCountAndWritesReadBack) {
  // "=x" is skipped and spaces around a value are trimmed. An unclosed section hides PORT=a, a
  // repeated section in other letter case gives its last value, and a '!' entry and a trailing
  // backslash both read as absent. $HOME stays as written.
  const DamagedCase cases[] = {
      {"entry without a name", "=x\n[COMPORT]\nPORT = ttyUSB0 \n", "ttyUSB0", 0},
      {"line without '='", "[DEVELOPMENT]\nDEV\nDEV=1\n", "", 1},
      {"unclosed section hides its entries", "[COMPORT\nPORT=a\n[DEVELOPMENT]\nDEV=1\n", "", 1},
      {"section again, letter case aside: the last value", "[COMPORT]\nPORT=a\n[DEVELOPMENT]\nDEV=1\n[comport]\nport=b\n",
       "b", 1},
      {"entry marked immutable", "[COMPORT]\n!PORT=COM3\n", "", 0},
      {"trailing backslash", "[COMPORT]\nPORT=a\\\n", "", 0},
      {"environment variables are not expanded", "[COMPORT]\nPORT=$HOME${HOME}$(HOME\n", "$HOME${HOME}$(HOME", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(File(), std::ios::trunc) << c.text; }
    {
      auto profile = platform::OpenUserProfile(kTitle);
      EXPECT_EQ(profile->GetString("COMPORT", "PORT", ""), c.port);
      EXPECT_EQ(profile->GetInt("DEVELOPMENT", "DEV", 0), c.dev);
      // The write must succeed on every damaged file, and after reopening, the new port reads back
      // and DEV keeps its value.
      EXPECT_TRUE(profile->WriteString("COMPORT", "PORT", "ttyUSB1"));
    }
    auto reread = platform::OpenUserProfile(kTitle);
    EXPECT_EQ(reread->GetString("COMPORT", "PORT", ""), "ttyUSB1");
    EXPECT_EQ(reread->GetInt("DEVELOPMENT", "DEV", 0), c.dev);
  }
}

// A FIFO in the file's place is not read (opening it would wait for a writer for ever); the
// first write replaces it with the settings file.
TEST_F(DamagedProfile, FifoInTheFilesPlaceIsReplacedNotRead) {
  ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
  auto profile = platform::OpenUserProfile(kTitle);
  // The FIFO is not opened for reading, so the default 7 comes back at once.
  EXPECT_EQ(profile->GetInt("COMPORT", "BAUDRATE", 7), 7);
  EXPECT_TRUE(profile->WriteInt("COMPORT", "BAUDRATE", 460800));
  EXPECT_TRUE(std::filesystem::is_regular_file(File()));
  // The replacement file is a regular file with exactly owner read and write (0600).
  EXPECT_EQ(std::filesystem::status(File()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
