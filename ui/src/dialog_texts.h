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


}  // namespace ui::text
