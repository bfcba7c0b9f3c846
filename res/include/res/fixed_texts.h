#pragma once
// The texts the program shows that carry no number: the dialog's captions and status line,
// the cable-lost box and the modem-mode handset's path. The numbered texts are in the text
// table (text_table.h).

namespace res::text {

// The main dialog
inline constexpr char kVersion[] = "(v1.0)";
inline constexpr char kNormalCaption[] = "Velmora VZ-MINI Upgrader";
inline constexpr char kDevelopmentCaption[] = "DEVELPEMENT mode enable - v";
inline constexpr char kPortCaptionFormat[] = "%s ( %dbps ) - v%s";
inline constexpr char kReadyToStart[] = "Ready to Start";

// The box shown when the serial port reports the cable pulled
inline constexpr char kCableLostTitle[] = "Warning";
inline constexpr char kCableLostText[] = "Cable connection lost!\n Turn off and on modem and Retry again";

// The modem-mode handset's path
inline constexpr char kErasingText[] = "Erasing current version...    (1/2)";
inline constexpr char kProgrammingText[] = "Upgrading MMI...    (2/2)";
inline constexpr char kUpgradeCompleted[] = "Upgrade completed";
inline constexpr char kCheckConnectionText[] = "Please check your connection.";  // its port's settings are refused

}  // namespace res::text
