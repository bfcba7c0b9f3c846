#pragma once
// The main dialog's own fixed texts.

namespace ui::text {

inline constexpr const char kVersion[] = "(v1.0)";
inline constexpr const char kNormalCaption[] = "Velmora VZ-MINI Upgrader";
inline constexpr const char kDevelopmentCaption[] = "DEVELPEMENT mode enable - v";
inline constexpr const char kPortCaptionFormat[] = "%s ( %dbps ) - v%s";
inline constexpr const char kReadyToStart[] = "Ready to Start";

// The box the serial port asks for when the cable is pulled.
inline constexpr const char kCableLostTitle[] = "Warning";
inline constexpr const char kCableLostText[] = "Cable connection lost!\n Turn off and on modem and Retry again";

// Text numbers the dialog uses.
inline constexpr unsigned kUpgradeCompleted = 141;
inline constexpr unsigned kSeveralHandsets = 143;
inline constexpr unsigned kUpgradeComplete2 = 149;
inline constexpr unsigned kBootloaderComplete = 150;
inline constexpr unsigned kUnknownError = 168;
inline constexpr unsigned kExitQuestion = 169;
inline constexpr unsigned kProgramName = 177;
inline constexpr unsigned kNextPhoneSearch = 202;
inline constexpr unsigned kApplicationTitle = 57344;
inline constexpr unsigned kBatteryWarning = 57350;
inline constexpr unsigned kNoHandset = 57358;
inline constexpr unsigned kNoFileChosen = 57359;

}  // namespace ui::text
