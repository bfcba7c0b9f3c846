#include <gtest/gtest.h>
#include <stdlib.h>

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
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetInt("DEVELOPMENT", "DEV", 0), 0);
  EXPECT_TRUE(first->WriteString("COMPORT", "PORT", "ttyUSB0"));
  EXPECT_TRUE(first->WriteInt("COMPORT", "BAUDRATE", 460800));

  std::ifstream file(home / "QOVA" / "Velmora VZ-MINI Upgrader (v1.0).ini");
  std::string text((std::istreambuf_iterator<char>(file)), {});
  EXPECT_NE(text.find("PORT=ttyUSB0"), std::string::npos);
  EXPECT_NE(text.find("BAUDRATE=460800"), std::string::npos);
  EXPECT_EQ(first->GetString("COMPORT", "PORT", ""), "ttyUSB0");

  first.reset();
  second.reset();
  auto reopened = platform::OpenUserProfile("Velmora VZ-MINI Upgrader (v1.0)");
  EXPECT_EQ(reopened->GetInt("COMPORT", "BAUDRATE", 0), 460800);
  std::filesystem::remove_all(home);
}

}  // namespace
