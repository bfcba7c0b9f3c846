// The settings store on Windows: the user's registry profile under Software\QOVA.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/user_profile.h"

namespace {

// The title, spaces and parentheses included, becomes the last key name under Software\QOVA,
// exactly as kKey spells it.
constexpr const char* kTitle = "VZ Profile Test (v1.0)";
constexpr const wchar_t* kKey = L"Software\\QOVA\\VZ Profile Test (v1.0)";

class RegistryProfile : public ::testing::Test {
 protected:
  // Deleting the tree both before and after each test means every run starts empty and leaves
  // nothing behind in the user's registry.
  void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }

  // Only the type is asked for, with no data buffer; REG_NONE comes back when the section's key or
  // the value does not exist.
  static DWORD TypeOf(const wchar_t* section, const wchar_t* entry) {
    DWORD type = REG_NONE;
    const std::wstring key = std::wstring(kKey) + L"\\" + section;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), entry, RRF_RT_ANY, &type, nullptr, nullptr) != ERROR_SUCCESS) {
      return REG_NONE;
    }
    return type;
  }
};

// While one handle is held, opening the same title again gives the same store, and absent entries
// give back their defaults; strings are stored as REG_SZ and numbers as REG_DWORD.
TEST_F(RegistryProfile, EntriesPersistAsStringAndNumberValuesOfOneStorePerTitle) {
  auto first = platform::OpenUserProfile(kTitle);
  EXPECT_EQ(platform::OpenUserProfile(kTitle), first);
  EXPECT_EQ(first->GetInt("DEVELOPMENT", "DEV", 7), 7);
  EXPECT_EQ(first->GetString("COMPORT", "PORT", "none"), "none");
  EXPECT_TRUE(first->WriteString("COMPORT", "PORT", "COM12"));
  EXPECT_TRUE(first->WriteInt("COMPORT", "BAUDRATE", 460800));
  EXPECT_TRUE(first->WriteString("COMPORT", "MODEMIDS", "1234:5678=Velmora VZ USB Modem \xC3\xBC"));
  EXPECT_EQ(TypeOf(L"COMPORT", L"PORT"), static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(TypeOf(L"COMPORT", L"BAUDRATE"), static_cast<DWORD>(REG_DWORD));

  // Dropping the only handle before reopening shows the values outlive the store object, UTF-8
  // text included.
  first.reset();
  auto reopened = platform::OpenUserProfile(kTitle);
  EXPECT_EQ(reopened->GetString("COMPORT", "PORT", ""), "COM12");
  EXPECT_EQ(reopened->GetInt("COMPORT", "BAUDRATE", 0), 460800);
  EXPECT_EQ(reopened->GetString("COMPORT", "MODEMIDS", ""), "1234:5678=Velmora VZ USB Modem \xC3\xBC");
  // A value of the other kind is not taken for this one.
  EXPECT_EQ(reopened->GetInt("COMPORT", "PORT", -1), -1);
  // Likewise, the number stored as REG_DWORD is not read back as text, so the default is returned.
  EXPECT_EQ(reopened->GetString("COMPORT", "BAUDRATE", "x"), "x");
}

}  // namespace
