#pragma once
// The window messages between the main dialog, the upgrade worker and the serial port, the
// event codes of WM_PORT_NOTIFY, and the worker's timers.
#include <cstdint>
#include <string>

namespace msg {

inline constexpr std::uint32_t WM_USER = 0x0400;

// serial port threads -> worker (post); wParam is one of the port event codes below
inline constexpr std::uint32_t WM_PORT_NOTIFY = WM_USER + 1;

inline constexpr std::uint32_t WM_USER_WORKER_READY = WM_USER + 2000;   // thread -> dialog, post
inline constexpr std::uint32_t WM_USER_START_UPGRADE = WM_USER + 2001;  // dialog -> worker, post
inline constexpr std::uint32_t WM_USER_END = WM_USER + 2002;            // worker -> dialog, post
inline constexpr std::uint32_t WM_USER_PROG_SETUP = WM_USER + 2003;     // worker -> dialog, post
inline constexpr std::uint32_t WM_USER_PROG_PROC = WM_USER + 2004;      // worker -> dialog, post
inline constexpr std::uint32_t WM_USER_BTN_CTRL = WM_USER + 2005;       // worker -> dialog, post or send
inline constexpr std::uint32_t WM_USER_STATIC_LOG_CTRL = WM_USER + 2006;  // worker -> dialog, post
inline constexpr std::uint32_t WM_USER_LOG_TEXT = WM_USER + 2007;       // -> worker, send
inline constexpr std::uint32_t WM_USER_LOG_TX = WM_USER + 2008;         // worker -> itself, send
inline constexpr std::uint32_t WM_USER_LOG_RX = WM_USER + 2009;         // worker -> itself, send
inline constexpr std::uint32_t WM_USER_DEV_TOGGLE = WM_USER + 2010;     // dialog, log window -> worker, post
inline constexpr std::uint32_t WM_USER_DEV_MODE = WM_USER + 2011;       // dialog -> worker, post
inline constexpr std::uint32_t WM_USER_THREAD_END = WM_USER + 2012;     // thread -> dialog, post
inline constexpr std::uint32_t WM_USER_PORT_SETUP = WM_USER + 2013;     // dialog -> worker, post
inline constexpr std::uint32_t WM_USER_PORT_INFO = WM_USER + 2014;      // worker -> dialog, send
inline constexpr std::uint32_t WM_USER_RESCAN = WM_USER + 2018;         // dialog -> worker, post
inline constexpr std::uint32_t WM_USER_DEVICE_COUNT = WM_USER + 2020;   // worker -> dialog, send
inline constexpr std::uint32_t WM_USER_ASK_YESNO = WM_USER + 2021;      // worker -> dialog, send

// Requests from the worker to the GUI side for windows that live on the GUI thread
// (all windows on screen do). Our own numbers, outside the dialog/worker range above.
inline constexpr std::uint32_t WM_USER_SHOW_INFO_BOX = WM_USER + 2100;     // send; wParam: const std::string* text
inline constexpr std::uint32_t WM_USER_CABLE_LOST_WARNING = WM_USER + 2101;  // post
inline constexpr std::uint32_t WM_USER_SHOW_ERROR_BOX = WM_USER + 2102;    // post; wParam: const char* to a text with static storage
// send; wParam: PortChoice* to fill; returns 1 when the user pressed OK, 0 on cancel
inline constexpr std::uint32_t WM_USER_RUN_PORT_SETUP = WM_USER + 2103;
// post; wParam: how many handsets the search of a start request found, when there were
// several. The dialog shows nothing for it; a front end may tell its user.
inline constexpr std::uint32_t WM_USER_SEARCH_COUNT = WM_USER + 2104;

// WM_PORT_NOTIFY event codes (wParam)
inline constexpr std::uint32_t WM_PORT_RX_DATA = 0x402;
inline constexpr std::uint32_t WM_PORT_DSR_CHANGE = 0x403;
inline constexpr std::uint32_t WM_PORT_COMM_ERROR = 0x405;
inline constexpr std::uint32_t WM_PORT_OPEN_CONTROL = 0x406;
inline constexpr std::intptr_t DSR_ON = 0x20;

// WM_USER_BTN_CTRL wParam
inline constexpr std::uintptr_t BTN_DISABLE = 0;
inline constexpr std::uintptr_t BTN_ENABLE = 1;

// WM_USER_PROG_SETUP lParam
inline constexpr std::intptr_t CHECK_COM_PORT_PART = 101;
inline constexpr std::intptr_t UPGRADE_PART = 102;

// WM_USER_DEV_TOGGLE / WM_USER_DEV_MODE lParam
inline constexpr std::intptr_t LOG_TOGGLE_WINDOW = 8001;
inline constexpr std::intptr_t LOG_TOGGLE_DUMP = 8002;
inline constexpr std::intptr_t DEV_MODE_OFF = 7001;
inline constexpr std::intptr_t DEV_MODE_ON = 7002;

// WM_USER_ASK_YESNO results
inline constexpr std::intptr_t IDYES = 6;
inline constexpr std::intptr_t IDNO = 7;

// What the port setup dialog hands back.
struct PortChoice {
  std::string portName;
  int baudRate = 0;
};

}  // namespace msg

// The worker's one-shot timers: number and period in milliseconds.
namespace timer {

inline constexpr std::uint32_t IDT_CONNECT_RESPONSE = 1;
inline constexpr std::uint32_t IDT_SETUP_RESPONSE = 2;
inline constexpr std::uint32_t IDT_WRITE_RESPONSE = 4;
inline constexpr std::uint32_t IDT_FINISH_RESPONSE = 5;
inline constexpr std::uint32_t IDT_BOOT_LOADER_TIMER_TEMP = 9;
inline constexpr std::uint32_t IDT_PORT_SEARCH = 10;
inline constexpr std::uint32_t IDT_WAIT_COM_RESTORE = 11;
inline constexpr std::uint32_t IDT_WAIT_NVREBUILD_OK = 13;

inline constexpr std::uint32_t kConnectResponseMs = 10000;
inline constexpr std::uint32_t kSetupResponseMs = 30000;
inline constexpr std::uint32_t kWriteResponseMs = 10000;
inline constexpr std::uint32_t kFinishResponseMs = 30000;
inline constexpr std::uint32_t kBootLoaderAfterDownloadMs = 3000;
inline constexpr std::uint32_t kBootLoaderAfterUpappMs = 15000;
inline constexpr std::uint32_t kPortSearchMs = 500;
inline constexpr std::uint32_t kWaitComRestoreMs = 400;
inline constexpr std::uint32_t kWaitNvRebuildFirstMs = 1000;
inline constexpr std::uint32_t kWaitNvRebuildAgainMs = 2000;

// The name a timer is logged by ("%s timer set\n"), or nullptr for an unknown number.
constexpr const char* Name(std::uint32_t id) {
  switch (id) {
    case IDT_CONNECT_RESPONSE: return "IDT_CONNECT_RESPONSE";
    case IDT_SETUP_RESPONSE: return "IDT_SETUP_RESPONSE";
    case IDT_WRITE_RESPONSE: return "IDT_WRITE_RESPONSE";
    case IDT_FINISH_RESPONSE: return "IDT_FINISH_RESPONSE";
    case IDT_BOOT_LOADER_TIMER_TEMP: return "IDT_BOOT_LOADER_TIMER_TEMP";
    case IDT_PORT_SEARCH: return "IDT_PORT_SEARCH";
    case IDT_WAIT_COM_RESTORE: return "IDT_WAIT_COM_RESTORE";
    case IDT_WAIT_NVREBUILD_OK: return "IDT_WAIT_NVREBUILD_OK";
    default: return nullptr;
  }
}

}  // namespace timer
