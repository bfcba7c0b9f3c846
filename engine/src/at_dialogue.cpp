// The AT dialogue: from the open port to download mode, and the NV rebuild's answer.
#include <cstring>
#include <string_view>

#include "engine/at_commands.h"
#include "engine/upgrade_worker.h"
#include "platform/format.h"
#include "platform/utf8.h"
#include "platform/serial_device.h"
#include "res/text_table.h"

using platform::kColourBlack;
using platform::kColourError;
using platform::kColourReceived;
using platform::kColourSent;
using platform::LOG_PLAIN;
using platform::LPARAM;
using platform::StrFormat;
using res::TextId;

namespace {

// The pauses of the dialogue: after AT+MMI="NV_VER_CHECK" before the unlogged "AT\r", and
// after an "ERROR" to AT+UPGRADE before asking again.
constexpr std::uint32_t kNvCheckPauseMs = 200;
constexpr std::uint32_t kUpgradeRetryPauseMs = 1000;

// The search starts at position 0 only, so this is a prefix test: BeginsWith("OK\r\n", "OK\r\n")
// is true, while BeginsWith("+OK\r\n", "OK") is false.
bool BeginsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }
bool Contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

// An NV text read as a decimal number, as the log shows it.
double NvAsNumber(const char* text) { return std::strtod(text, nullptr); }

}  // namespace

// The bytes go out first. The command's log text, if it has one, then shows as sent. A command
// whose logged text is null goes out silently.
void CUpgradeWorker::SendCommand(const AtCommand& command) {
  m_com.Write(command.bytes, std::strlen(command.bytes));
  if (command.logged != nullptr) Log(command.logged, kColourSent, platform::LOG_TX);
}

// Used where nothing should be logged, such as the "AT\r" after the NV check, or where the caller
// logs the command itself after arming its timer.
void CUpgradeWorker::WriteUnlogged(const AtCommand& command) { m_com.Write(command.bytes, std::strlen(command.bytes)); }

// Code 0 means the port opened; any other value is an error code, which is logged as a number.
void CUpgradeWorker::OnPortOpenResult(LPARAM code) {
  const std::string port = platform::SerialLogName(m_strPortName);
  if (code == 0) {
    Log(StrFormat("%s , baud[%d] Port Open Success\n", port.c_str(), m_nBaudRate), kColourBlack, LOG_PLAIN);
    // The port is back after the handset's reset in the download switch: go on with AT+UPAPP,
    // whether it reset after "OK" to AT+MMI="USB_DOWNLOAD" or again after AT+UPAPP (and
    // whether this is the reopen itself or a connection attempt after it failed).
    const bool afterReset = std::exchange(m_bReopenAfterReset, false);
    // Putting the state back to WaitDownloadOk makes an "OK" or a "+UPAPP" line reach the
    // fall-through in OnAtLine. The boot-loader timer resends AT+UPAPP if neither comes.
    if (m_bPortFixed && (m_nAtState == AtState::WaitUpapp || (afterReset && m_nAtState == AtState::WaitDownloadOk))) {
      m_nAtState = AtState::WaitDownloadOk;
      WriteUnlogged(at::kUpapp);
      SetTimerLogged(timer::IDT_BOOT_LOADER_TIMER_TEMP, timer::kBootLoaderAfterUpappMs);
      return;
    }
    // At 115200 the first command is at::kUpmode; at any other rate it is at::kAt. The state set
    // below decides how the answer is read.
    SendCommand(m_nBaudRate == 115200 ? at::kUpmode : at::kAt);
    // During an NV rebuild no timer is armed and the state is left as the rebuild set it, so a
    // later "OK" can reach FinishNvRebuild.
    if (m_bNvRebuild) return;
    // On a fixed port the connect-response timer bounds the wait for the first answer; while
    // searching, the port-search timer bounds the probe of this candidate.
    if (m_bPortFixed) {
      SetTimerLogged(timer::IDT_CONNECT_RESPONSE, timer::kConnectResponseMs);
    } else {
      SetTimerLogged(timer::IDT_PORT_SEARCH, timer::kPortSearchMs);
    }
    m_nAtState = AtState::WaitOpeningOk;
    return;
  }

  Log(StrFormat("%s , baud[%d] Port Open fail err-code[%d]\n", port.c_str(), m_nBaudRate, static_cast<int>(code)),
      kColourBlack, LOG_PLAIN);
  // While searching, each failed open moves the dialog's progress bar. The position posted is the
  // count before the increment: the first failure posts 0 and logs occur[1].
  if (!m_bPortFixed) {
    PostToDialog(msg::ProgressPos{m_nCurConnectRetry});
    ++m_nCurConnectRetry;
    Log(StrFormat("WM_PORT_OPEN_CONTROL - WM_USER_PROG_PROC 1 occur[%d]\n", m_nCurConnectRetry), kColourBlack,
        LOG_PLAIN);
  }
  // The result of the close is only logged; the retry below is armed either way.
  if (m_com.Close()) {
    Log(port + " Port Closed\n", kColourBlack, LOG_PLAIN);
  } else {
    Log("PORT close fail\n", kColourBlack, LOG_PLAIN);
  }
  if (m_bNvRebuild) return;
  // A fixed port is retried when the connect-response timer fires; a candidate in a search waits
  // for IDT_WAIT_COM_RESTORE instead.
  if (m_bPortFixed) {
    SetTimerLogged(timer::IDT_CONNECT_RESPONSE, timer::kConnectResponseMs);
  } else {
    SetTimerLogged(timer::IDT_WAIT_COM_RESTORE, timer::kWaitComRestoreMs);
  }
}

void CUpgradeWorker::OnAtLine(const std::string& line) {
  // Bare line ends are dropped before they are logged.
  if (line == "\n" || line == "\r\n") return;
  Log(platform::Latin1ToUtf8(line), kColourReceived, platform::LOG_RX);

  const bool ok = BeginsWith(line, "OK\r\n");
  // During an NV rebuild every "OK" is consumed here, but only one in WaitRebootedOk finishes the
  // rebuild. Other lines still go through the switch.
  if (m_bNvRebuild && ok) {
    if (m_nAtState == AtState::WaitRebootedOk) FinishNvRebuild();
    return;
  }
  switch (m_nAtState) {
    case AtState::WaitOpeningOk:
      // Once download mode is accepted, m_bBinaryMode is set, and every state before
      // WaitDownloadOk ignores its lines.
      if (m_bBinaryMode) return;
      if (ok) {
        Log(StrFormat("Baud rate Searching complete, Baud[%d]\n", m_nBaudRate), kColourBlack, LOG_PLAIN);
        // Only the port and baud rate that drew the first "OK" are written to the profile.
        m_services.profile->WriteString("COMPORT", "PORT", m_strPortName);
        m_services.profile->WriteInt("COMPORT", "BAUDRATE", m_nBaudRate);
        SendCommand(at::kHwver);
        m_nAtState = AtState::WaitHardwareVersion;
      } else if (Contains(line, "ERROR")) {
        SendCommand(at::kAt);
        m_nAtState = AtState::WaitOpeningOk;
      }
      return;
    case AtState::WaitHardwareVersion:
      if (m_bBinaryMode) return;
      // "+HWVER: " is 8 characters, so only the text after it is parsed. A line without it is
      // parsed whole. Whether parsing succeeds or not, the state moves on to wait for the "OK".
      if (const auto at = line.find("+HWVER: "); at != std::string::npos) {
        m_versions.parse_bsp_ver(std::string_view(line).substr(at + 8), firmware::BspSide::Handset);
      } else if (BeginsWith(line, "ERROR") || !m_versions.parse_bsp_ver(line, firmware::BspSide::Handset)) {
        Log("AT+HWVER response ERROR", kColourError, LOG_PLAIN);
      }
      m_nAtState = AtState::WaitHardwareOk;
      return;
    case AtState::WaitHardwareOk:
      if (m_bBinaryMode || !ok) return;
      // While searching, the "OK" to AT+HWVER ends the probe of this port. On a fixed port the
      // dialogue goes on to the software version.
      if (!m_bPortFixed) {
        OnProbeAnswered();
      } else {
        SendCommand(at::kGgmr);
        m_nAtState = AtState::WaitSoftwareVersion;
      }
      return;
    case AtState::WaitSoftwareVersion:
      if (m_bBinaryMode) return;
      // Whatever line arrives in this state is taken as the stack version answer.
      m_replies.parse_target_stack_version(line);
      m_nAtState = AtState::WaitSoftwareOk;
      return;
    case AtState::WaitSoftwareOk:
      if (m_bBinaryMode || !ok) return;
      if (!m_versions.m_tgtStack.emergency) {
        // The state is set before the command so that the "NV_VER" reply, held during the pause,
        // finds WaitNvVersion once the unlogged "AT\r" has gone out.
        m_nAtState = AtState::WaitNvVersion;
        SendCommand(at::kNvVerCheck);
        PauseThen(kNvCheckPauseMs, [this] { WriteUnlogged(at::kAt); });
      } else {
        // An emergency handset is asked neither for NV nor for AT+SYSVer. No rebuild is flagged,
        // and the response timer stops because no more answers are awaited.
        m_bNvDiffer = false;
        KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
        RunRulesThenSwitch();
      }
      return;
    case AtState::WaitNvVersion:
      // Other lines, such as an echo or "OK", are ignored until the "NV_VER" line comes.
      if (m_bBinaryMode || !BeginsWith(line, "NV_VER")) return;
      OnNvVersion(line);
      return;
    case AtState::WaitSystemVersion:
      if (m_bBinaryMode) return;
      OnSystemVersion(line);
      return;
    case AtState::WaitDownloadOk:
      if (ok) {
        OnDownloadModeAccepted();
        return;
      }
      // In WaitDownloadOk, a line other than "OK" may still be the "+UPAPP" reply, which is
      // handled as it is in WaitUpapp.
      [[fallthrough]];
    case AtState::WaitUpapp:
      if (BeginsWith(line, "+UPAPP")) OnUpappReply();
      return;
    case AtState::WaitStart:
      if (!m_bBinaryMode) return;
      // Only the exact line "+START\r\n" starts the transfer. The port switches to frame mode
      // before SendSetup, so the handset's replies are read as frames.
      if (line == "+START\r\n") {
        KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
        m_phaseTimes.transfer = platform::Clock::Now();
        m_nAtState = AtState::Transfer;
        Log("@@BINARY mode change\n", kColourBlack, LOG_PLAIN);
        m_com.SetReceiveMode(CCom::kFrameMode);
        Log("WM_USER_STATIC_LOG_CTRL IDS_UPGRADE_IN_PROGRESS occur\n", kColourError, LOG_PLAIN);
        PostToDialog(msg::StatusText{TextId::IDS_UPGRADE_IN_PROGRESS});
        m_transfer.SendSetup();
      } else if (line == "ERROR\r\n") {
        OnUpgradeRefused();
      }
      return;
    default: return;
  }
}

void CUpgradeWorker::OnNvVersion(const std::string& line) {
  m_bNvDiffer = false;
  std::memset(m_szTargetNvVer, 0, sizeof m_szTargetNvVer);
  // Callers pass only lines beginning with "NV_VER", so the size is at least 6. Up to 4 characters
  // follow into the zeroed 5-byte slot, which keeps its terminator: "NV_VER12" copies "12".
  std::memcpy(m_szTargetNvVer, line.data() + 6, std::min<std::size_t>(4, line.size() - 6));
  Log(StrFormat("binary NV ver %.2f\n", NvAsNumber(m_versions.m_szBinaryNvVer)), kColourError, LOG_PLAIN);
  Log(StrFormat("target NV ver %.2f\n", NvAsNumber(m_szTargetNvVer)), kColourError, LOG_PLAIN);
  // A difference is flagged only when both versions are non-empty and their first 4 bytes differ.
  if (m_versions.m_szBinaryNvVer[0] != 0 && m_szTargetNvVer[0] != 0 &&
      std::memcmp(m_versions.m_szBinaryNvVer, m_szTargetNvVer, 4) != 0) {
    m_bNvDiffer = true;
  }
  m_nAtState = AtState::WaitSystemVersion;
  m_nSysVerRejections = 0;
  SendCommand(at::kSysVer);
}

void CUpgradeWorker::OnSystemVersion(const std::string& line) {
  // The timer stops on every line. A readable answer goes on to the rules. An unreadable one
  // counts, and the 11th unreadable line (count 11 > 10) fails the upgrade.
  KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
  if (!m_versions.parse_mmi_version(line, firmware::VersionSide::Handset)) {
    if (++m_nSysVerRejections > kMaxSysVerRejections) {
      Fail(TextId::ConnectionFailed, "AT+SYSVer answered with unreadable lines too often");
      return;
    }
    m_nAtState = AtState::WaitSystemVersion;
    SendCommand(at::kSysVer);
    // The answer is waited for as long as any other of the connection's.
    SetTimerLogged(timer::IDT_CONNECT_RESPONSE, timer::kConnectResponseMs);
    return;
  }
  // The text stops at the first CR or LF, and everything up to and including "+SYSVer:" (8
  // characters) is dropped: "+SYSVer:ABC\r\n" is recorded as "ABC".
  std::string answer = line.substr(0, line.find_first_of("\r\n"));
  if (const auto at = answer.find("+SYSVer:"); at != std::string::npos) answer.erase(0, at + 8);
  m_report.handset.mmi = platform::Latin1ToUtf8(answer);
  RunRulesThenSwitch();
}

void CUpgradeWorker::RunRulesThenSwitch() {
  RecordVersions();
  // The dialog is told the handset answered before the rules run, whether they allow the upgrade
  // or not.
  PostToDialog(msg::HandsetAnswered{});
  // The text a refusing rule shows is the one the attempt ends with.
  m_attempt.reason = TextId::None;
  // A refusing rule reports its text, which NoteReason keeps in m_attempt.reason. That is why the
  // reason was cleared just above.
  const bool allowed = m_rules.RunUpgradeRules();
  RecordDecision(allowed);
  if (!allowed) {
    EndAttempt(msg::AttemptOutcome::Refused, m_attempt.reason);
    return;
  }
  if (m_bStopAtDecision) {
    StopAtDecision();
    return;
  }
  StartDownloadSwitch();
}

void CUpgradeWorker::StartDownloadSwitch() {
  // The state is set before the write so the "OK" is read in WaitDownloadOk. The timer covers a
  // handset that resets without answering, and the log line follows the write.
  m_nAtState = AtState::WaitDownloadOk;
  WriteUnlogged(at::kUsbDownload);
  SetTimerLogged(timer::IDT_BOOT_LOADER_TIMER_TEMP, timer::kBootLoaderAfterDownloadMs);
  Log(at::kUsbDownload.logged, kColourSent, platform::LOG_TX);
}

void CUpgradeWorker::OnDownloadModeAccepted() {
  // Only 115200 is raised to 460800. At 460800 the change is logged but not made, and other rates
  // stay as they are.
  if (m_nBaudRate == 115200 || m_nBaudRate == 460800) {
    Log(StrFormat("Change Baud rate %d -> 460800\r", m_nBaudRate), kColourError, LOG_PLAIN);
    if (m_nBaudRate != 460800) {
      m_nBaudRate = 460800;
      m_com.PortModifyBaudrate(460800);
    }
  }
  m_nAtState = AtState::WaitUpapp;
  // From here, lines in the states before WaitDownloadOk are ignored.
  m_bBinaryMode = true;
}

void CUpgradeWorker::OnUpappReply() {
  // Each retry count of the switch restarts here. WaitStart, with binary mode on, is the state in
  // which "+START" starts the transfer.
  m_nAtState = AtState::WaitStart;
  KillTimerLogged(timer::IDT_BOOT_LOADER_TIMER_TEMP);
  m_nCurConnectRetry = 0;
  m_bBinaryMode = true;
  m_nUpgradeErrorReplies = 0;
  SendCommand(at::kUpgrade);
  // Bounds the wait for "+START" (OnConnectResponseTimer).
  SetTimerLogged(timer::IDT_CONNECT_RESPONSE, timer::kConnectResponseMs);
}

void CUpgradeWorker::OnUpgradeRefused() {
  // The 11th "ERROR" (11 > 10) fails the upgrade. Otherwise AT+UPGRADE is asked again after a
  // 1-second pause, and port events are held meanwhile.
  if (++m_nUpgradeErrorReplies > kMaxUpgradeErrorReplies) {
    Fail(TextId::UpgradeFailed, "AT+UPGRADE refused too often");
    return;
  }
  PauseThen(kUpgradeRetryPauseMs, [this] {
    if (m_nAtState != AtState::WaitStart) return;  // "+START" came meanwhile
    KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
    m_nCurConnectRetry = 0;
    m_bBinaryMode = true;
    SendCommand(at::kUpgrade);
    SetTimerLogged(timer::IDT_CONNECT_RESPONSE, timer::kConnectResponseMs);
  });
}

void CUpgradeWorker::OnBootLoaderTimer() {
  KillTimerLogged(timer::IDT_BOOT_LOADER_TIMER_TEMP);
  // m_nUpappRetry counts 0 to 3, so AT+UPAPP is resent four times; the fifth expiry fails the
  // upgrade.
  if (m_nUpappRetry >= 4) {
    Fail(TextId::UpgradeFailed);
    return;
  }
  ++m_nUpappRetry;
  // The resend always goes out at 460800, raising the rate first if needed.
  if (m_nBaudRate != 460800) {
    Log(StrFormat("Change Baud rate %d -> 460800\r", m_nBaudRate), kColourError, LOG_PLAIN);
    m_nBaudRate = 460800;
    m_com.PortModifyBaudrate(460800);
  }
  WriteUnlogged(at::kUpapp);
  SetTimerLogged(timer::IDT_BOOT_LOADER_TIMER_TEMP, timer::kBootLoaderAfterUpappMs);
  Log(at::kUpapp.logged, kColourSent, platform::LOG_TX);
}

void CUpgradeWorker::OnHandsetReset() {
  // If the close fails, the reset is not counted and the port is not reopened.
  if (m_com.IsOpen() && !m_com.Close()) {
    Log("PORT close fail\n", kColourBlack, LOG_PLAIN);
    return;
  }
  // The 11th reset (11 > 10) fails the upgrade.
  if (++m_nMpuResetRetry > 10) {
    Fail(TextId::UpgradeFailed);
    return;
  }
  // The flag is set before Open so that OnPortOpenResult, reading it with std::exchange, goes on
  // with AT+UPAPP.
  m_bReopenAfterReset = true;
  m_com.Open(m_strPortName, m_nBaudRate, 8, "NONE", 1);
  Log(StrFormat("mpu_reset detect, retry [%s] port open [%d]\n", platform::SerialLogName(m_strPortName).c_str(), m_nBaudRate),
      kColourBlack, LOG_PLAIN);
}
