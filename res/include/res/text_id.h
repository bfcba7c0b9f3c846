#pragma once
// The numbers of the texts the program shows, one name each. The text table holds the texts;
// every text travels between the worker and the dialog as one of these numbers. The texts
// named IDS_... keep their resource names; every other text is named for what it says.
#include <cstdint>

namespace res {

enum class TextId : std::uint32_t {
  None = 0,  // no text: the dialog shows nothing

  IDS_FILE_OPEN_FAIL = 133,
  IDS_FILE_SIZE_BIG = 134,
  IDS_MEM_ALLOC_FAIL = 135,
  IDS_WRONG_BSP_VER = 137,
  ImageNotForHandset = 138,
  IDS_INIT_IN_PROGRESS = 139,
  IDS_UPGRADE_IN_PROGRESS = 140,
  UpgradeCompletedStatus = 141,
  SeveralHandsets = 143,
  UpgradeFailed = 146,
  ConnectionFailed = 147,
  IDS_UPGRADE_COMPLETE_2 = 149,
  BootloaderUpgradeCompleted = 150,
  LowerVersion = 151,
  VersionsUnknown = 152,
  ImageVersionUnknown = 153,
  BaseMismatch = 156,
  StandardMismatch = 157,
  TypeMismatch = 158,
  BootloaderDowngrade = 160,
  BothBootloadersUnknown = 162,
  ImageBootloaderUnknown = 163,
  HandsetBootloaderUnknown = 164,
  NothingToSend = 165,
  UnknownError = 168,
  ExitQuestion = 169,
  HardwareUpgradeRequired = 171,
  Copyright = 176,
  ProgramName = 177,  // also the caption of the program's message boxes
  UpgradeFailedOneLine = 199,
  PackageUnreadable = 200,
  ForeignPackageEntry = 201,
  NextPhoneSearch = 202,
  SearchInProgress = 203,
  SameVersionQuestion = 204,
  ApplicationTitle = 57344,  // also the name of the settings
  BatteryWarning = 57350,
  FileMissing = 57351,
  ModemSameVersion = 57353,
  ModemLowerVersion = 57354,
  ModemForeignEdition = 57355,
  ModemWriteFailed = 57357,
  NoHandset = 57358,
  NoFileChosen = 57359,
  ModemUpgradeQuestion = 57360,
  IncompatibleBinary = 57361,
  ModemNotAnswering = 57363,
  ModemOpenFailed = 57366,
};

constexpr std::uint32_t Number(TextId id) { return static_cast<std::uint32_t>(id); }

}  // namespace res
