// Connection attempts on the fixed port, the end of every upgrade, cable removal and the
// NV rebuild after the handset's reboot.
#include "engine/at_commands.h"
#include "engine/upgrade_worker.h"
#include "platform/format.h"
#include "platform/serial_device.h"
#include "res/text_table.h"

using platform::kColourBlack;
using platform::kColourError;
using platform::LOG_PLAIN;
using platform::StrFormat;
using res::TextId;

namespace {

// The handset's reboot after the finish reply, and the pause after its port has been reopened.
constexpr std::uint32_t kNvRebootPauseMs = 30000;
constexpr std::uint32_t kNvReopenPauseMs = 1000;

}  // namespace

void CUpgradeWorker::ConnectHandset() {
  if (m_nConnectRetry == 10) {
    KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
    Log("AT reTranmit Counter overflow\n", kColourBlack, LOG_PLAIN);
    Log("Upgrade procedure fail..\n", kColourBlack, LOG_PLAIN);
    m_nConnectRetry = 0;
    Fail(TextId::ConnectionFailed);
    return;
  }
  if (m_bUserPort) m_nBaudRate = (m_nConnectRetry % 2 == 1) ? 460800 : 115200;
  if (!m_phaseTimes.dialogue) m_phaseTimes.dialogue = platform::Clock::Now();
  m_com.Open(m_strPortName, m_nBaudRate, 8, "NONE", 1);
}

void CUpgradeWorker::OnConnectResponseTimer() {
  KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
  if (m_nAtState == AtState::WaitStart) {
    // The handset took AT+UPGRADE but never said "+START": it is stuck in the switch.
    Fail(TextId::UpgradeFailed, "No +START after AT+UPGRADE");
    return;
  }
  if (m_com.IsOpen()) {
    m_com.Close();
    Log(platform::SerialLogName(m_strPortName) + " Port Closed\n", kColourBlack, LOG_PLAIN);
  }
  SetTimerLogged(timer::IDT_WAIT_COM_RESTORE, timer::kWaitComRestoreMs);
}

void CUpgradeWorker::Disconnect() { EndUpgrade(ButtonsBack::Yes, TextId::None); }

void CUpgradeWorker::DisconnectShowing(TextId text) {
  NoteReason(text);
  if (m_bCheckInsideStep) {
    // The dialog's file check refused the package while a step waits for the dialog: the
    // refusal is shown as the end of an upgrade shows it, and the step goes on undisturbed.
    SendToDialog(msg::ButtonControlSent{{true, text}});
    return;
  }
  EndUpgrade(ButtonsBack::Yes, text);
}

void CUpgradeWorker::EndUpgrade(ButtonsBack buttons, TextId text) {
  if (m_com.IsOpen()) {
    if (m_com.Close()) {
      m_nAtState = AtState::WaitOpeningOk;
      m_bBinaryMode = false;
      Log(platform::SerialLogName(m_strPortName) + " Port Closed\n", kColourBlack, LOG_PLAIN);
    } else {
      Log(StrFormat("[%s] close fail", platform::SerialLogName(m_strPortName).c_str()), kColourError, LOG_PLAIN);
    }
  }
  m_firmware.ReleaseImage();
  ResetUpgradeState();
  CancelPause();
  for (auto id : {timer::IDT_BOOT_LOADER_TIMER_TEMP, timer::IDT_CONNECT_RESPONSE, timer::IDT_WAIT_COM_RESTORE,
                  timer::IDT_SETUP_RESPONSE, timer::IDT_WRITE_RESPONSE, timer::IDT_PORT_SEARCH,
                  timer::IDT_FINISH_RESPONSE}) {
    KillTimerLogged(id);
  }
  // The log names the text's number, or -1 when the buttons stay as they are.
  const int logged = buttons == ButtonsBack::Yes ? static_cast<int>(res::Number(text)) : -1;
  Log(StrFormat("Disconnect() : WM_USER_BTN_CTRL BTN_ENABLE occur[%d]\n", logged), kColourBlack, LOG_PLAIN);
  if (m_attempt.running && !m_attempt.end) {
    m_attempt.disconnected = true;
    m_attempt.disconnectText = text;
  }
  if (buttons == ButtonsBack::Yes) SendToDialog(msg::ButtonControlSent{{true, text}});
}

void CUpgradeWorker::Fail(TextId text, const char* why) {
  if (why != nullptr) Log(StrFormat("%s (%s)\n", why, AtStateName(m_nAtState)), kColourError, LOG_PLAIN);
  DisconnectShowing(text);
  EndAttempt(msg::AttemptOutcome::Failed, text);
}

void CUpgradeWorker::OnCableRemoved() {
  m_com.StopEvents();
  m_com.ShowCableLostWarning();
  KillTimerLogged(timer::IDT_SETUP_RESPONSE);
  KillTimerLogged(timer::IDT_WRITE_RESPONSE);
  KillTimerLogged(timer::IDT_FINISH_RESPONSE);
  Log("Connection Cable is deleted\r\n", kColourError, LOG_PLAIN);
  m_nAtState = AtState::WaitOpeningOk;
  m_bBinaryMode = false;
  m_transfer.SetCurDataCount(0);
  m_transfer.ResetRetryCount();
  m_nCurConnectRetry = 0;
  StopNvRebuild();
  Disconnect();
  EndAttempt(msg::AttemptOutcome::Failed);
}

void CUpgradeWorker::ReportCompletion() {
  Log("WM_USER_END IDS_UPGRADE_COMPLETE_2 occur\n", kColourBlack, LOG_PLAIN);
  Completed(TextId::IDS_UPGRADE_COMPLETE_2);
}

// The finish reply came with differing NV versions and the port has been disconnected. The
// waits are pauses of the dialogue, not of the worker: EXIT is answered at once meanwhile.
void CUpgradeWorker::StartNvRebuild(std::function<void()> waiting) {
  m_bNvRebootWait = true;
  PauseThen(kNvRebootPauseMs, [this, waiting = std::move(waiting)] {
    ReopenPortForNvRebuild();
    PauseThen(kNvReopenPauseMs, [this, waiting] {
      SetTimerLogged(timer::IDT_WAIT_NVREBUILD_OK, timer::kWaitNvRebuildFirstMs);
      waiting();
    });
  });
}

platform::Clock::Duration CUpgradeWorker::WaitAfterFinish() const {
  if (!m_bNvDiffer) return {};
  return platform::Clock::Scaled(
      std::chrono::milliseconds(kNvRebootPauseMs + kNvReopenPauseMs + timer::kWaitNvRebuildFirstMs));
}

void CUpgradeWorker::ReopenPortForNvRebuild() {
  m_bNvRebootWait = false;
  m_nBaudRate = 115200;
  m_bNvRebuild = true;
  m_bPortFixed = true;
  m_nNvRebuildPolls = 0;
  m_com.Open(m_strPortName, 115200, 8, "NONE", 1);
}

void CUpgradeWorker::OnNvRebuildTimer() {
  KillTimerLogged(timer::IDT_WAIT_NVREBUILD_OK);
  if (++m_nNvRebuildPolls > kMaxNvRebuildPolls) {
    StopNvRebuild();
    Fail(TextId::UpgradeFailed, "The handset did not come back after its reboot");
    return;
  }
  m_nAtState = AtState::WaitRebootedOk;
  m_nBaudRate = 115200;
  if (m_com.IsOpen()) {
    WriteUnlogged(at::kUpmode);
  } else {
    // The handset was not back yet when the port was opened after its reboot: try again.
    m_com.Open(m_strPortName, m_nBaudRate, 8, "NONE", 1);
  }
  SetTimerLogged(timer::IDT_WAIT_NVREBUILD_OK, timer::kWaitNvRebuildAgainMs);
}

void CUpgradeWorker::FinishNvRebuild() {
  KillTimerLogged(timer::IDT_WAIT_NVREBUILD_OK);
  SendCommand(at::kNvmBuild);
  m_com.WaitForWrite();
  Disconnect();
  Log("Finish response received\n", kColourBlack, LOG_PLAIN);
  KillTimerLogged(timer::IDT_FINISH_RESPONSE);
  m_bNvDiffer = false;
  m_bNvRebuild = false;
  ReportCompletion();
}

void CUpgradeWorker::StopNvRebuild() {
  m_bNvRebootWait = false;
  if (!m_bNvRebuild) return;
  KillTimerLogged(timer::IDT_WAIT_NVREBUILD_OK);
  m_bNvRebuild = false;
}
