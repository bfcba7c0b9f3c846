#pragma once
// The AT commands the worker sends: the bytes on the line and the text the log shows
// (nullptr: the command is never logged by that path).

struct AtCommand {
  const char* bytes;
  const char* logged;
};

namespace at {

inline constexpr AtCommand kUpmode{"AT+UPMODE=507;+CEXT=1\r", "AT+UPMODE=507;+CEXT=1\n"};
inline constexpr AtCommand kAt{"AT\r", "AT\n"};
inline constexpr AtCommand kHwver{"at+hwver\r", "at+ver\r\n"};
inline constexpr AtCommand kGgmr{"at+ggmr\r", "at+ggmr\r\n"};
inline constexpr AtCommand kNvVerCheck{"AT+MMI=\"NV_VER_CHECK\"\r", "AT+MMI=\"NV_VER_CHECK\"\r"};
inline constexpr AtCommand kSysVer{"AT+SYSVer\r", "AT+SYSVer\r\n"};
inline constexpr AtCommand kUsbDownload{"AT+MMI=\"USB_DOWNLOAD\"\r", "AT+MMI=\"USB_DOWNLOAD\"\n"};
inline constexpr AtCommand kUpapp{"AT+UPAPP\r", "AT+UPAPP\n"};
inline constexpr AtCommand kUpgrade{"AT+UPGRADE\r", "AT+UPGRADE\n"};
inline constexpr AtCommand kNvmBuild{"AT+MMI=\"NVM_BUILD\"\r", "AT+MMI=\"NVM_BUILD\"\r"};

}  // namespace at
