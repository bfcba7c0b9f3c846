// Connection attempts on the fixed port, the end of every upgrade, cable removal and the
// NV rebuild after the handset's reboot.
#include "engine/at_commands.h"
#include "engine/upgrade_worker.h"
#include "platform/format.h"
#include "res/text_table.h"

using platform::kColourBlack;
using platform::kColourError;
using platform::LOG_PLAIN;
using platform::StrFormat;

void CUpgradeWorker::ConnectHandset() {
  if (m_nConnectRetry == 10) {
    KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
    Log("AT reTranmit Counter overflow\n", kColourBlack, LOG_PLAIN);
    Log("Upgrade procedure fail..\n", kColourBlack, LOG_PLAIN);
    m_nConnectRetry = 0;
    Disconnect(147);
    return;
  }
  if (m_bUserPort) m_nBaudRate = (m_nConnectRetry % 2 == 1) ? 460800 : 115200;
  m_com.Open(m_strPortName, m_nBaudRate, 8, "NONE", 1);
}

void CUpgradeWorker::OnConnectResponseTimer() {
  KillTimerLogged(timer::IDT_CONNECT_RESPONSE);
  if (m_nAtState == 12) {
    // The handset took AT+UPGRADE but never said "+START": it is stuck in the switch.
    Log("No +START after AT+UPGRADE\n", kColourError, LOG_PLAIN);
    Disconnect(146);
    return;
  }
  if (m_com.IsOpen()) {
    m_com.Close();
    Log(DisplayPortName(m_strPortName) + " Port Closed\n", kColourBlack, LOG_PLAIN);
  }
  SetTimerLogged(timer::IDT_WAIT_COM_RESTORE, timer::kWaitComRestoreMs);
}

void CUpgradeWorker::Disconnect(int reason) {
  if (m_com.IsOpen()) {
    if (m_com.Close()) {
      m_nAtState = 0;
      m_bBinaryMode = false;
      Log(DisplayPortName(m_strPortName) + " Port Closed\n", kColourBlack, LOG_PLAIN);
    } else {
      Log(StrFormat("[%s] close fail", DisplayPortName(m_strPortName).c_str()), kColourError, LOG_PLAIN);
    }
  }
  m_firmware.ReleaseImage();
  ResetUpgradeState();
  for (auto id : {timer::IDT_BOOT_LOADER_TIMER_TEMP, timer::IDT_CONNECT_RESPONSE, timer::IDT_WAIT_COM_RESTORE,
                  timer::IDT_SETUP_RESPONSE, timer::IDT_WRITE_RESPONSE, timer::IDT_PORT_SEARCH,
                  timer::IDT_FINISH_RESPONSE}) {
    KillTimerLogged(id);
  }
  Log(StrFormat("Disconnect() : WM_USER_BTN_CTRL BTN_ENABLE occur[%d]\n", reason), kColourBlack, LOG_PLAIN);
  if (reason != -1) SendToDialog(msg::WM_USER_BTN_CTRL, msg::BTN_ENABLE, reason);
}

void CUpgradeWorker::OnCableRemoved() {
  m_com.StopEvents();
  m_com.ShowCableLostWarning();
  KillTimerLogged(timer::IDT_SETUP_RESPONSE);
  KillTimerLogged(timer::IDT_WRITE_RESPONSE);
  KillTimerLogged(timer::IDT_FINISH_RESPONSE);
  Log("Connection Cable is deleted\r\n", kColourError, LOG_PLAIN);
  m_nAtState = 0;
  m_bBinaryMode = false;
  m_transfer.SetCurDataCount(0);
  m_transfer.ResetRetryCount();
  m_nCurConnectRetry = 0;
  StopNvRebuild();
  Disconnect(0);
}

void CUpgradeWorker::ReportCompletion() {
  Log("WM_USER_END IDS_UPGRADE_COMPLETE_2 occur\n", kColourBlack, LOG_PLAIN);
  PostToDialog(msg::WM_USER_END, 0, res::IDS_UPGRADE_COMPLETE_2);
}

void CUpgradeWorker::OnNvRebuildTimer() {
  KillTimerLogged(timer::IDT_WAIT_NVREBUILD_OK);
  if (++m_nNvRebuildPolls > kMaxNvRebuildPolls) {
    Log("The handset did not come back after its reboot\n", kColourError, LOG_PLAIN);
    StopNvRebuild();
    Disconnect(146);
    return;
  }
  m_nAtState = 28;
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
  Disconnect(0);
  Log("Finish response received\n", kColourBlack, LOG_PLAIN);
  KillTimerLogged(timer::IDT_FINISH_RESPONSE);
  m_bNvDiffer = false;
  m_bNvRebuild = false;
  ReportCompletion();
}

void CUpgradeWorker::StopNvRebuild() {
  if (!m_bNvRebuild) return;
  KillTimerLogged(timer::IDT_WAIT_NVREBUILD_OK);
  m_bNvRebuild = false;
}
