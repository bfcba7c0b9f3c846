/*
 * Exercises the numbered text table through res::LoadText and res::HasText. It checks the exact
 * lengths and trailing blanks of several status texts, numbers that must yield nothing, and the
 * exact wording of chosen entries, including \n versus \r\n breaks. It also checks that HasText is
 * true for every number from 133 to 206. Finally, each named TextId must load a non-empty text,
 * which guards against an id whose number points outside the table.
 */
#include "res/text_table.h"

#include <gtest/gtest.h>

namespace {

// One row of expectations: the text number, its full length in characters, and how many spaces end
// it.
struct StatusText {
  std::uint32_t number;
  std::size_t length;
  std::size_t trailingBlanks;
};

TEST(TextTable, StatusTextsKeepTheirTrailingBlanks) {
  const StatusText cases[] = {{139, 62, 27}, {140, 61, 39}, {141, 68, 42}, {166, 61, 28},
                              {167, 68, 32}, {181, 59, 28}, {202, 62, 27}, {203, 56, 27}};
  for (const auto& c : cases) {
    const std::string& text = res::LoadText(c.number);
    EXPECT_EQ(text.size(), c.length) << c.number;
    // find_last_not_of(' ') gives the index of the last non-blank character, so size - index - 1
    // counts the blanks after it. For example, 62 characters whose last non-blank is at index 34
    // give 62 - 34 - 1 = 27.
    EXPECT_EQ(text.size() - text.find_last_not_of(' ') - 1, c.trailingBlanks) << c.number;
  }
}

TEST(TextTable, MissingNumbersAreEmpty) {
  // 132 and 207 sit just outside the dense 133–206 run. The larger numbers fall between or beyond
  // the high entries such as 57358. Each must give an empty string and HasText false.
  for (std::uint32_t n : {0u, 132u, 207u, 57343u, 57348u, 57349u, 57367u, 61440u}) {
    EXPECT_EQ(res::LoadText(n), "") << n;
    EXPECT_FALSE(res::HasText(n)) << n;
  }
}

TEST(TextTable, TextsAsWritten) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {res::Number(res::TextId::IDS_FILE_OPEN_FAIL), "Failed to open the file"},
      {156, "The file version mismatched.\nPlease check the file and try again (error 56)"},
      {157, "The file version mismatched.\nPlease check the file and try again. (error 57)"},
      {158, "The file version mismatched.\nPlease check the file and try again. (error 58)"},
      {183, "Wrong firmware is loaded.\nPlease contact Velmora Customer Care for support (error 83)"},
      {200, "Wrong firmware is loaded.\nPlease contact Velmora Customer Care for support (error 99)"},
      {201, "Wrong firmware is loaded.\nPlease contact Velmora Customer Care for support (error 101)"},
      {205, "IDS_TITLE_UPGRADER_NAME"},
      {57358, "VZ-MINI is not connected.\r\nPlease connect the device and try again."},
      {res::Number(res::TextId::ApplicationTitle), "Velmora VZ-MINI Upgrader (v1.0)"},
  };
  // Rows mix raw numbers with res::Number(TextId), so a TextId's number and its text are checked
  // together.
  for (const auto& [n, text] : cases) EXPECT_EQ(res::LoadText(n), text) << n;
  for (std::uint32_t n = 133; n <= 206; ++n) EXPECT_TRUE(res::HasText(n)) << n;
}

// Every named text the program shows is in the table (a wrong number would show nothing).
TEST(TextTable, EveryNamedTextExists) {
  using res::TextId;
  // LoadText takes the TextId directly here. Printing res::Number(id) on failure names the number
  // that came back empty.
  for (TextId id : {TextId::IDS_FILE_OPEN_FAIL, TextId::IDS_FILE_SIZE_BIG, TextId::IDS_MEM_ALLOC_FAIL,
                    TextId::IDS_WRONG_BSP_VER, TextId::ImageNotForHandset, TextId::IDS_INIT_IN_PROGRESS,
                    TextId::IDS_UPGRADE_IN_PROGRESS, TextId::UpgradeCompletedStatus, TextId::SeveralHandsets,
                    TextId::UpgradeFailed, TextId::ConnectionFailed, TextId::IDS_UPGRADE_COMPLETE_2,
                    TextId::BootloaderUpgradeCompleted, TextId::LowerVersion, TextId::VersionsUnknown,
                    TextId::ImageVersionUnknown, TextId::BaseMismatch, TextId::StandardMismatch,
                    TextId::TypeMismatch, TextId::BootloaderDowngrade, TextId::BothBootloadersUnknown,
                    TextId::ImageBootloaderUnknown, TextId::HandsetBootloaderUnknown, TextId::NothingToSend,
                    TextId::UnknownError, TextId::ExitQuestion, TextId::HardwareUpgradeRequired, TextId::Copyright,
                    TextId::ProgramName, TextId::PackageUnreadable, TextId::ForeignPackageEntry,
                    TextId::NextPhoneSearch, TextId::SearchInProgress, TextId::SameVersionQuestion,
                    TextId::ApplicationTitle, TextId::BatteryWarning, TextId::NoHandset, TextId::NoFileChosen,
                    TextId::IncompatibleBinary}) {
    EXPECT_FALSE(res::LoadText(id).empty()) << res::Number(id);
  }
}

}  // namespace
