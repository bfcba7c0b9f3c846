// The AT dialogue: from the open port to download mode, and the NV rebuild's answer.
#include <cstring>
#include <string_view>

#include "engine/at_commands.h"
#include "engine/upgrade_worker.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "res/text_table.h"

using namespace std::chrono_literals;
using platform::kColourBlack;
using platform::kColourError;
using platform::kColourReceived;
using platform::kColourSent;
using platform::LOG_PLAIN;
using platform::LPARAM;
using platform::StrFormat;

namespace {

bool BeginsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }
bool Contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

// An NV text read as a decimal number, as the log shows it.
double NvAsNumber(const char* text) { return std::strtod(text, nullptr); }

}  // namespace

void CUpgradeWorker::SendCommand(const AtCommand& command) {
  m_com.Write(command.bytes, std::strlen(command.bytes));
  if (command.logged != nullptr) Log(command.logged, kColourSent, platform::LOG_TX);
}

void CUpgradeWorker::WriteUnlogged(const AtCommand& command) { m_com.Write(command.bytes, std::strlen(command.bytes)); }

void CUpgradeWorker::OnPortOpenResult(LPARAM code) {
  const std::string port = DisplayPortName(m_strPortName);
  if (code == 0) {
    Log(StrFormat("%s , baud[%d] Port Open Success\n", port.c_str(), m_nBaudRate), kColourBlack, LOG_PLAIN);
    if (m_bPortFixed && m_nAtState == 11) {  // back after the handset's reset
      m_nAtState = 10;
      WriteUnlogged(at::kUpapp);
      SetTimerLogged(timer::IDT_BOOT_LOADER_TIMER_TEMP, timer::kBootLoaderAfterUpappMs);
      return;
    }
    SendCommand(m_nBaudRate == 115200 ? at::kUpmode : at::kAt);
    if (m_bNvRebuild) return;
    if (m_bPortFixed) {
      SetTimerLogged(timer::IDT_CONNECT_RESPONSE, timer::kConnectResponseMs);
    } else {
      SetTimerLogged(timer::IDT_PORT_SEARCH, timer::kPortSearchMs);
    }
    m_nAtState = 0;
    return;
  }

  Log(StrFormat("%s , baud[%d] Port Open fail err-code[%d]\n", port.c_str(), m_nBaudRate, static_cast<int>(code)),
      kColourBlack, LOG_PLAIN);
  if (!m_bPortFixed) {
    PostToDialog(msg::WM_USER_PROG_PROC, 0, m_nCurConnectRetry);
    ++m_nCurConnectRetry;
    Log(StrFormat("WM_PORT_OPEN_CONTROL - WM_USER_PROG_PROC 1 occur[%d]\n", m_nCurConnectRetry), kColourBlack,
        LOG_PLAIN);
  }
  if (m_com.Close()) {
    Log(port + " Port Closed\n", kColourBlack, LOG_PLAIN);
  } else {
    Log("PORT close fail\n", kColourBlack, LOG_PLAIN);
  }
  if (m_bNvRebuild) return;
  if (m_bPortFixed) {
    SetTimerLogged(timer::IDT_CONNECT_RESPONSE, timer::kConnectResponseMs);
  } else {
    SetTimerLogged(timer::IDT_WAIT_COM_RESTORE, timer::kWaitComRestoreMs);
  }
}

void CUpgradeWorker::OnAtLine(const std::string& line) {
  if (line == "\n" || line == "\r\n") return;
  Log(Latin1ToUtf8(line), kColourReceived, platform::LOG_RX);

  const bool ok = BeginsWith(line, "OK\r\n");
  if (m_bNvRebuild && ok) {
    if (m_nAtState == 28) FinishNvRebuild();
    return;
  }
  switch (m_nAtState) {
    case 0:
      if (m_bBinaryMode) return;
      if (ok) {
        Log(StrFormat("Baud rate Searching complete, Baud[%d]\n", m_nBaudRate), kColourBlack, LOG_PLAIN);
        m_services.profile->WriteString("COMPORT", "PORT", m_strPortName);
        m_services.profile->WriteInt("COMPORT", "BAUDRATE", m_nBaudRate);
        SendCommand(at::kHwver);
        m_nAtState = 1;
      } else if (Contains(line, "ERROR")) {
        SendCommand(at::kAt);
        m_nAtState = 0;
      }
      return;
    case 1:
      if (m_bBinaryMode) return;
      if (const auto at = line.find("+HWVER: "); at != std::string::npos) {
        m_versions.parse_bsp_ver(std::string_view(line).substr(at + 8), firmware::BspSide::Handset);
      } else if (BeginsWith(line, "ERROR") || !m_versions.parse_bsp_ver(line, firmware::BspSide::Handset)) {
        Log("AT+HWVER response ERROR", kColourError, LOG_PLAIN);
      }
      m_nAtState = 2;
      return;
    case 2:
      if (m_bBinaryMode || !ok) return;
      if (!m_bPortFixed) {
        OnProbeAnswered();
      } else {
        SendCommand(at::kGgmr);
        m_nAtState = 5;
      }
      return;
    case 5:
      if (m_bBinaryMode) return;
      m_replies.parse_target_stack_version(line);
      m_nAtState = 6;
      return;
    case 6:
      if (m_bBinaryMode || !ok) return;
      if (!m_versions.m_tgtStack.emergency) {
        m_nAtState = 26;
        SendCommand(at::kNvVerCheck);
        platform::Clock::Sleep(200ms);
        WriteUnlogged(at::kAt);
      } else {
        m_bNvDiffer = false;
        KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
        if (m_rules.RunUpgradeRules()) StartDownloadSwitch();
      }
      return;
    case 26:
      if (m_bBinaryMode || !BeginsWith(line, "NV_VER")) return;
      OnNvVersion(line);
      return;
    case 25:
      if (m_bBinaryMode) return;
      OnSystemVersion(line);
      return;
    case 10:
      if (ok) {
        OnDownloadModeAccepted();
        return;
      }
      [[fallthrough]];
    case 11:
      if (BeginsWith(line, "+UPAPP")) {
        m_nAtState = 12;
        KillTimerLogged(timer::IDT_BOOT_LOADER_TIMER_TEMP);
        m_nCurConnectRetry = 0;
        m_bBinaryMode = true;
        m_nUpgradeErrorReplies = 0;
        SendCommand(at::kUpgrade);
        SetTimerLogged(timer::IDT_CONNECT_RESPONSE, timer::kConnectResponseMs);
      }
      return;
    case 12:
      if (!m_bBinaryMode) return;
      if (line == "+START\r\n") {
        KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
        m_nAtState = 13;
        Log("@@BINARY mode change\n", kColourBlack, LOG_PLAIN);
        m_com.SetReceiveMode(CCom::kFrameMode);
        Log("WM_USER_STATIC_LOG_CTRL IDS_UPGRADE_IN_PROGRESS occur\n", kColourError, LOG_PLAIN);
        PostToDialog(msg::WM_USER_STATIC_LOG_CTRL, 0, res::IDS_UPGRADE_IN_PROGRESS);
        m_transfer.SendSetup();
      } else if (line == "ERROR\r\n") {
        if (++m_nUpgradeErrorReplies > kMaxUpgradeErrorReplies) {
          Log("AT+UPGRADE refused too often\n", kColourError, LOG_PLAIN);
          Disconnect(146);
          return;
        }
        platform::Clock::Sleep(1000ms);
        m_nAtState = 12;
        KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
        m_nCurConnectRetry = 0;
        m_bBinaryMode = true;
        SendCommand(at::kUpgrade);
        SetTimerLogged(timer::IDT_CONNECT_RESPONSE, timer::kConnectResponseMs);
      }
      return;
    default: return;
  }
}

void CUpgradeWorker::OnNvVersion(const std::string& line) {
  m_bNvDiffer = false;
  std::memset(m_szTargetNvVer, 0, sizeof m_szTargetNvVer);
  std::memcpy(m_szTargetNvVer, line.data() + 6, std::min<std::size_t>(4, line.size() - 6));
  Log(StrFormat("binary NV ver %.2f\n", NvAsNumber(m_versions.m_szBinaryNvVer)), kColourError, LOG_PLAIN);
  Log(StrFormat("target NV ver %.2f\n", NvAsNumber(m_szTargetNvVer)), kColourError, LOG_PLAIN);
  if (m_versions.m_szBinaryNvVer[0] != 0 && m_szTargetNvVer[0] != 0 &&
      std::memcmp(m_versions.m_szBinaryNvVer, m_szTargetNvVer, 4) != 0) {
    m_bNvDiffer = true;
  }
  m_nAtState = 25;
  m_nSysVerRejections = 0;
  SendCommand(at::kSysVer);
}

void CUpgradeWorker::OnSystemVersion(const std::string& line) {
  KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
  if (!m_versions.parse_mmi_version(line, firmware::VersionSide::Handset)) {
    if (++m_nSysVerRejections > kMaxSysVerRejections) {
      Log("AT+SYSVer answered with unreadable lines too often\n", kColourError, LOG_PLAIN);
      Disconnect(147);
      return;
    }
    m_nAtState = 25;
    SendCommand(at::kSysVer);
    return;
  }
  if (!m_rules.RunUpgradeRules()) return;
  StartDownloadSwitch();
}

void CUpgradeWorker::StartDownloadSwitch() {
  m_nAtState = 10;
  WriteUnlogged(at::kUsbDownload);
  SetTimerLogged(timer::IDT_BOOT_LOADER_TIMER_TEMP, timer::kBootLoaderAfterDownloadMs);
  Log(at::kUsbDownload.logged, kColourSent, platform::LOG_TX);
}

void CUpgradeWorker::OnDownloadModeAccepted() {
  if (m_nBaudRate == 115200 || m_nBaudRate == 460800) {
    Log(StrFormat("Change Baud rate %d -> 460800\r", m_nBaudRate), kColourError, LOG_PLAIN);
    if (m_nBaudRate != 460800) {
      m_nBaudRate = 460800;
      m_com.PortModifyBaudrate(460800);
    }
  }
  m_nAtState = 11;
  m_bBinaryMode = true;
}

void CUpgradeWorker::OnBootLoaderTimer() {
  KillTimerLogged(timer::IDT_BOOT_LOADER_TIMER_TEMP);
  if (m_nUpappRetry >= 4) {
    Disconnect(146);
    return;
  }
  ++m_nUpappRetry;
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
  if (m_com.IsOpen() && !m_com.Close()) {
    Log("PORT close fail\n", kColourBlack, LOG_PLAIN);
    return;
  }
  if (++m_nMpuResetRetry > 10) {
    Disconnect(146);
    return;
  }
  m_com.Open(m_strPortName, m_nBaudRate, 8, "NONE", 1);
  Log(StrFormat("mpu_reset detect, retry [%s] port open [%d]\n", DisplayPortName(m_strPortName).c_str(), m_nBaudRate),
      kColourBlack, LOG_PLAIN);
}
