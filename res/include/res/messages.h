#pragma once
// The window messages between the main dialog, the upgrade worker and the serial port, the
// event codes of WM_PORT_NOTIFY, and the worker's timers.
//
// Every message between the worker and the dialog has a small struct below: its parameters
// with their types, Encode() into the numbers that travel, and Decode() back. A struct whose
// kSent is true travels only in a send (it may carry the address of something that lives for
// the duration of the call); the others only in posts. platform::WindowHandle posts and sends
// them directly: handle.Post(msg::StatusText{...}), handle.Send(msg::DeviceCount{...}).
#include <cstdint>
#include <string>

#include "res/text_id.h"

namespace msg {

inline constexpr std::uint32_t kWmUser = 0x0400;

// serial port threads -> worker (post); wParam is one of the port event codes below
inline constexpr std::uint32_t WM_PORT_NOTIFY = kWmUser + 1;

inline constexpr std::uint32_t WM_USER_WORKER_READY = kWmUser + 2000;   // thread -> dialog, post
inline constexpr std::uint32_t WM_USER_START_UPGRADE = kWmUser + 2001;  // dialog -> worker, post
inline constexpr std::uint32_t WM_USER_END = kWmUser + 2002;            // worker -> dialog, post
inline constexpr std::uint32_t WM_USER_PROG_SETUP = kWmUser + 2003;     // worker -> dialog, post
inline constexpr std::uint32_t WM_USER_PROG_PROC = kWmUser + 2004;      // worker -> dialog, post
inline constexpr std::uint32_t WM_USER_BTN_CTRL = kWmUser + 2005;       // worker -> dialog, post or send
inline constexpr std::uint32_t WM_USER_STATIC_LOG_CTRL = kWmUser + 2006;  // worker -> dialog, post
inline constexpr std::uint32_t WM_USER_LOG_TEXT = kWmUser + 2007;       // -> worker, send
inline constexpr std::uint32_t WM_USER_LOG_TX = kWmUser + 2008;         // worker -> itself, send
inline constexpr std::uint32_t WM_USER_LOG_RX = kWmUser + 2009;         // worker -> itself, send
inline constexpr std::uint32_t WM_USER_DEV_TOGGLE = kWmUser + 2010;     // dialog, log window -> worker, post
inline constexpr std::uint32_t WM_USER_DEV_MODE = kWmUser + 2011;       // dialog -> worker, post
inline constexpr std::uint32_t WM_USER_THREAD_END = kWmUser + 2012;     // thread -> dialog, post
inline constexpr std::uint32_t WM_USER_PORT_SETUP = kWmUser + 2013;     // dialog -> worker, post
inline constexpr std::uint32_t WM_USER_PORT_INFO = kWmUser + 2014;      // worker -> dialog, send
inline constexpr std::uint32_t WM_USER_RESCAN = kWmUser + 2018;         // dialog -> worker, post
inline constexpr std::uint32_t WM_USER_DEVICE_COUNT = kWmUser + 2020;   // worker -> dialog, send
inline constexpr std::uint32_t WM_USER_ASK_YESNO = kWmUser + 2021;      // worker -> dialog, send

// Our own messages, outside the range above. The first four ask the GUI side for windows
// that live on the GUI thread (all windows on screen do).
inline constexpr std::uint32_t WM_USER_SHOW_INFO_BOX = kWmUser + 2100;       // worker -> dialog, send
inline constexpr std::uint32_t WM_USER_CABLE_LOST_WARNING = kWmUser + 2101;  // serial port -> dialog, post
inline constexpr std::uint32_t WM_USER_SHOW_ERROR_BOX = kWmUser + 2102;      // worker -> dialog, post
inline constexpr std::uint32_t WM_USER_RUN_PORT_SETUP = kWmUser + 2103;      // worker -> dialog, send
inline constexpr std::uint32_t WM_USER_ATTEMPT_END = kWmUser + 2105;         // worker -> dialog, post
// Ours: the dialog's firmware file, stored (and checked) on the worker's own thread.
inline constexpr std::uint32_t WM_USER_FILE_PATH = kWmUser + 2106;   // dialog -> worker, send
inline constexpr std::uint32_t WM_USER_CHECK_FILE = kWmUser + 2107;  // dialog -> worker, send
// kWmUser + 2108 is the worker's snapshot request (engine/worker_snapshot.h).
inline constexpr std::uint32_t WM_USER_TRANSFER_PROGRESS = kWmUser + 2110;   // worker -> dialog, post
inline constexpr std::uint32_t WM_USER_HANDSET_ANSWERED = kWmUser + 2111;    // worker -> dialog, post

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
// Ours: the log window's Escape and "&Exit" hide it and clear the worker's flag, whatever the
// flag said (a toggle would show a window whose flag a disconnect had cleared again).
inline constexpr std::intptr_t LOG_HIDE_WINDOW = 8011;
inline constexpr std::intptr_t DEV_MODE_OFF = 7001;
inline constexpr std::intptr_t DEV_MODE_ON = 7002;

// WM_USER_ASK_YESNO results
inline constexpr std::intptr_t kIdYes = 6;
inline constexpr std::intptr_t kIdNo = 7;

// A message as it travels: its number and its two parameters.
struct Wire {
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

namespace detail {
inline res::TextId Text(std::intptr_t number) { return static_cast<res::TextId>(static_cast<std::uint32_t>(number)); }
inline std::intptr_t Number(res::TextId text) { return static_cast<std::intptr_t>(res::Number(text)); }
}  // namespace detail

// ---- to the worker ----

// A line for the log window, sent to the worker, which appends it before the send returns
// (the text stays the sender's). The message says its kind: WM_USER_LOG_TEXT a plain line,
// WM_USER_LOG_TX and WM_USER_LOG_RX the bytes written to and read from the port.
template <std::uint32_t Message>
struct LogLineOf {
  static constexpr std::uint32_t kMessage = Message;
  static constexpr bool kSent = true;
  const std::string& text;
  std::uint32_t colour = 0;  // 0x00BBGGRR
  Wire Encode() const { return {kMessage, reinterpret_cast<std::uintptr_t>(this), 0}; }
  static const LogLineOf& Decode(std::uintptr_t w, std::intptr_t) { return *reinterpret_cast<const LogLineOf*>(w); }
};
using LogText = LogLineOf<WM_USER_LOG_TEXT>;
using LogTx = LogLineOf<WM_USER_LOG_TX>;
using LogRx = LogLineOf<WM_USER_LOG_RX>;

// ---- dialog -> worker ----

// START: the options of the development check boxes. Only the low byte of lParam counts.
struct StartUpgrade {
  static constexpr std::uint32_t kMessage = WM_USER_START_UPGRADE;
  static constexpr bool kSent = false;
  bool allowDowngrade = false;  // bit 0
  bool forceStack = false;      // bit 1
  bool forceBoot = false;       // bit 2
  // Ours, bit 3: run the dialogue up to the upgrade rules' decision, then close the port
  // without switching the handset to download mode (the terminal front end's --info).
  bool stopAtDecision = false;
  Wire Encode() const {
    return {kMessage, 0,
            (allowDowngrade ? 1 : 0) | (forceStack ? 2 : 0) | (forceBoot ? 4 : 0) | (stopAtDecision ? 8 : 0)};
  }
  static StartUpgrade Decode(std::uintptr_t, std::intptr_t l) {
    const auto bits = static_cast<unsigned>(l) & 0xFFu;
    return {(bits & 1u) != 0, (bits & 2u) != 0, (bits & 4u) != 0, (bits & 8u) != 0};
  }
};

// The firmware file the dialog shows: the worker stores it for the next start request.
struct FilePath {
  static constexpr std::uint32_t kMessage = WM_USER_FILE_PATH;
  static constexpr bool kSent = true;
  std::string path;
  Wire Encode() const { return {kMessage, reinterpret_cast<std::uintptr_t>(this), 0}; }
  static const FilePath& Decode(std::uintptr_t w, std::intptr_t) { return *reinterpret_cast<const FilePath*>(w); }
};

// What the worker's check of a chosen firmware file found.
struct FileCheckResult {
  bool ok = false;            // the file may be used; false: the worker has shown the refusal
  std::string oldBinaryPath;  // the old binary for the modem-mode handset, or empty when there is none
  res::TextId refusal = res::TextId::None;  // the refusal's text, when it showed one
};

// The firmware file the user chose: the worker stores it as FilePath does, checks it (a
// refusal is shown through WM_USER_BTN_CTRL) and fills `result`. A worker that is not there
// answers 0 and leaves `result` as it was.
struct CheckFile {
  static constexpr std::uint32_t kMessage = WM_USER_CHECK_FILE;
  static constexpr bool kSent = true;
  std::string path;
  FileCheckResult* result = nullptr;
  Wire Encode() const { return {kMessage, reinterpret_cast<std::uintptr_t>(this), 0}; }
  static const CheckFile& Decode(std::uintptr_t w, std::intptr_t) { return *reinterpret_cast<const CheckFile*>(w); }
};

// ---- worker -> dialog ----

// The upgrade has been completed (after the NV rebuild when there was one).
struct UpgradeEnd {
  static constexpr std::uint32_t kMessage = WM_USER_END;
  static constexpr bool kSent = false;
  res::TextId text = res::TextId::IDS_UPGRADE_COMPLETE_2;
  Wire Encode() const { return {kMessage, 0, detail::Number(text)}; }
  static UpgradeEnd Decode(std::uintptr_t, std::intptr_t l) { return {detail::Text(l)}; }
};

// The progress bar's phase: the port search's probe steps, or the image's segments.
enum class Phase : std::intptr_t { CheckComPort = CHECK_COM_PORT_PART, Upgrade = UPGRADE_PART };

struct ProgressSetup {
  static constexpr std::uint32_t kMessage = WM_USER_PROG_SETUP;
  static constexpr bool kSent = false;
  std::uintptr_t steps = 0;
  Phase phase = Phase::Upgrade;
  Wire Encode() const { return {kMessage, steps, static_cast<std::intptr_t>(phase)}; }
  static ProgressSetup Decode(std::uintptr_t w, std::intptr_t l) { return {w, static_cast<Phase>(l)}; }
};

struct ProgressPos {
  static constexpr std::uint32_t kMessage = WM_USER_PROG_PROC;
  static constexpr bool kSent = false;
  int position = 0;
  Wire Encode() const { return {kMessage, 0, position}; }
  static ProgressPos Decode(std::uintptr_t, std::intptr_t l) { return {static_cast<int>(l)}; }
};

// Ours, beside WM_USER_PROG_PROC during the transfer: the image bytes acknowledged of the
// send window's, the smoothed throughput and the time left (the finish exchange and a reboot
// wait included). Both parameters carry two 32-bit halves (WPARAM and LPARAM are 64 bits on
// every target).
struct TransferProgress {
  static constexpr std::uint32_t kMessage = WM_USER_TRANSFER_PROGRESS;
  static constexpr bool kSent = false;
  static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
  std::uint32_t sentBytes = 0;
  std::uint32_t totalBytes = 0;
  std::uint32_t bytesPerSecond = kUnknown;
  std::uint32_t secondsLeft = kUnknown;
  Wire Encode() const {
    static_assert(sizeof(std::uintptr_t) >= 8, "two 32-bit halves per parameter");
    return {kMessage, (static_cast<std::uintptr_t>(sentBytes) << 32) | totalBytes,
            static_cast<std::intptr_t>((static_cast<std::uint64_t>(bytesPerSecond) << 32) | secondsLeft)};
  }
  static TransferProgress Decode(std::uintptr_t w, std::intptr_t l) {
    const auto low = static_cast<std::uint64_t>(l);
    return {static_cast<std::uint32_t>(w >> 32), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(low >> 32),
            static_cast<std::uint32_t>(low)};
  }
  bool operator==(const TransferProgress&) const = default;
};

// Ours: a handset answered the AT dialogue on the attempt's port with its versions; what the
// attempt does from here on may touch it.
struct HandsetAnswered {
  static constexpr std::uint32_t kMessage = WM_USER_HANDSET_ANSWERED;
  static constexpr bool kSent = false;
  Wire Encode() const { return {kMessage, 0, 0}; }
  static HandsetAnswered Decode(std::uintptr_t, std::intptr_t) { return {}; }
};

// Enables or disables the dialog's buttons; a text other than None is then shown in a box.
// Posted, and sent by Disconnect (which waits until the box has been closed).
struct ButtonControl {
  static constexpr std::uint32_t kMessage = WM_USER_BTN_CTRL;
  static constexpr bool kSent = false;
  bool enable = true;
  res::TextId text = res::TextId::None;
  Wire Encode() const { return {kMessage, enable ? BTN_ENABLE : BTN_DISABLE, detail::Number(text)}; }
  static ButtonControl Decode(std::uintptr_t w, std::intptr_t l) { return {w == BTN_ENABLE, detail::Text(l)}; }
};
// The same, for Disconnect's send.
struct ButtonControlSent : ButtonControl {
  static constexpr bool kSent = true;
};

struct StatusText {
  static constexpr std::uint32_t kMessage = WM_USER_STATIC_LOG_CTRL;
  static constexpr bool kSent = false;
  res::TextId text = res::TextId::None;
  Wire Encode() const { return {kMessage, 0, detail::Number(text)}; }
  static StatusText Decode(std::uintptr_t, std::intptr_t l) { return {detail::Text(l)}; }
};

// The port and speed chosen in the port setup dialog; the dialog copies them.
struct PortInfo {
  static constexpr std::uint32_t kMessage = WM_USER_PORT_INFO;
  static constexpr bool kSent = true;
  std::string portName;
  int baudRate = 0;
  Wire Encode() const { return {kMessage, reinterpret_cast<std::uintptr_t>(this), 0}; }
  static const PortInfo& Decode(std::uintptr_t w, std::intptr_t) { return *reinterpret_cast<const PortInfo*>(w); }
};

// How many handsets a device check (or a search that found none) counted. The dialog returns
// non-zero when it accepts the count.
struct DeviceCount {
  static constexpr std::uint32_t kMessage = WM_USER_DEVICE_COUNT;
  static constexpr bool kSent = true;
  int count = 0;
  Wire Encode() const { return {kMessage, static_cast<std::uintptr_t>(count), 0}; }
  static DeviceCount Decode(std::uintptr_t w, std::intptr_t) { return {static_cast<int>(w)}; }
};

// A yes/no question; the dialog returns kIdYes or kIdNo.
struct AskYesNo {
  static constexpr std::uint32_t kMessage = WM_USER_ASK_YESNO;
  static constexpr bool kSent = true;
  res::TextId question = res::TextId::SameVersionQuestion;
  Wire Encode() const { return {kMessage, 0, detail::Number(question)}; }
  static AskYesNo Decode(std::uintptr_t, std::intptr_t l) { return {detail::Text(l)}; }
};

// A text without a number, in an information box; returns when the box has been closed.
struct ShowInfoBox {
  static constexpr std::uint32_t kMessage = WM_USER_SHOW_INFO_BOX;
  static constexpr bool kSent = true;
  std::string text;
  Wire Encode() const { return {kMessage, reinterpret_cast<std::uintptr_t>(this), 0}; }
  static const ShowInfoBox& Decode(std::uintptr_t w, std::intptr_t) {
    return *reinterpret_cast<const ShowInfoBox*>(w);
  }
};

// An error box with a fixed text (a log line that could not be delivered).
struct ShowErrorBox {
  static constexpr std::uint32_t kMessage = WM_USER_SHOW_ERROR_BOX;
  static constexpr bool kSent = false;
  const char* text = "";  // a text with static storage: the post outlives the sender's frame
  Wire Encode() const { return {kMessage, reinterpret_cast<std::uintptr_t>(text), 0}; }
  static ShowErrorBox Decode(std::uintptr_t w, std::intptr_t) { return {reinterpret_cast<const char*>(w)}; }
};

// What the port setup dialog hands back.
struct PortChoice {
  std::string portName;
  int baudRate = 0;
};

// Runs the port setup dialog on the GUI thread; returns 1 when the user pressed OK (the
// choice is then filled), 0 on cancel.
struct RunPortSetup {
  static constexpr std::uint32_t kMessage = WM_USER_RUN_PORT_SETUP;
  static constexpr bool kSent = true;
  PortChoice* choice = nullptr;
  Wire Encode() const { return {kMessage, reinterpret_cast<std::uintptr_t>(choice), 0}; }
  static RunPortSetup Decode(std::uintptr_t w, std::intptr_t) { return {reinterpret_cast<PortChoice*>(w)}; }
};

// How an attempt ended. An attempt begins with a start request or a device check (a device
// check that accepts one handset goes on into the upgrade that follows it) and ends exactly
// once: the worker posts WM_USER_ATTEMPT_END after everything else it sends or posts for
// that end (the boxes, the completion, the device count). A refusal that an option overrides
// is not an end.
enum class AttemptOutcome : std::uintptr_t {
  Completed = 0,        // the image is on the handset (and its NV storage rebuilt when needed)
  Failed = 1,           // the upgrade failed; `text` is what the user was shown, if anything
  Refused = 2,          // an upgrade rule refused the image; `text` is the rule's text
  NoHandset = 3,        // the search found no handset
  SeveralHandsets = 4,  // the search found more than one
  Stopped = 5,          // the worker was closed while the attempt ran
  Decided = 6,          // the rules allowed the upgrade and the attempt stopped there, as its start asked
};

struct AttemptEnd {
  static constexpr std::uint32_t kMessage = WM_USER_ATTEMPT_END;
  static constexpr bool kSent = false;
  AttemptOutcome outcome = AttemptOutcome::Failed;
  res::TextId text = res::TextId::None;
  // The worker's number of the attempt (1, 2, ... in the order they began), which its report
  // carries too; 0 for an attempt that the dialog ended without the worker.
  std::uint32_t attempt = 0;
  Wire Encode() const {
    return {kMessage, static_cast<std::uintptr_t>(outcome) | static_cast<std::uintptr_t>(attempt) << 8,
            detail::Number(text)};
  }
  static AttemptEnd Decode(std::uintptr_t w, std::intptr_t l) {
    return {static_cast<AttemptOutcome>(w & 0xFF), detail::Text(l), static_cast<std::uint32_t>(w >> 8)};
  }
  bool operator==(const AttemptEnd&) const = default;
};

// A name for logs and tests.
constexpr const char* OutcomeName(AttemptOutcome outcome) {
  switch (outcome) {
    case AttemptOutcome::Completed: return "completed";
    case AttemptOutcome::Failed: return "failed";
    case AttemptOutcome::Refused: return "refused";
    case AttemptOutcome::NoHandset: return "no handset";
    case AttemptOutcome::SeveralHandsets: return "several handsets";
    case AttemptOutcome::Stopped: return "stopped";
    case AttemptOutcome::Decided: return "decided";
  }
  return "unknown";
}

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
// Ours: the worker's pauses (after NV_VER_CHECK, after "ERROR" to AT+UPGRADE, the handset's
// reboot before the NV rebuild, the reopened port). Not logged, as a pause is not.
inline constexpr std::uint32_t IDT_WORKER_PAUSE = 20;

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
