// The dialog's requests that start work: an upgrade, and the device check before the next
// phone.
#include "engine/upgrade_worker.h"
#include "platform/format.h"
#include "res/text_table.h"

using platform::kColourBlack;
using platform::kColourError;
using platform::LOG_PLAIN;
using platform::LPARAM;
using platform::StrFormat;

void CUpgradeWorker::OnStartUpgrade(LPARAM options) {
  const auto bits = static_cast<unsigned>(options) & 0xFFu;  // only the low byte counts
  m_bStartRequested = true;
  m_nForceBoot = (bits >> 2) & 1u;
  m_nForceStack = (bits >> 1) & 1u;
  m_nAllowDowngrade = bits & 1u;
  PostToDialog(msg::WM_USER_BTN_CTRL, msg::BTN_DISABLE, 0);
  Log(StrFormat("file path : %s\n", m_strFilePath.c_str()), kColourBlack, LOG_PLAIN);
  Log(StrFormat("file size : %llu byte\n", static_cast<unsigned long long>(m_firmware.m_nSendSize)), kColourBlack,
      LOG_PLAIN);
  ResetPort();
  Log("WM_USER_STATIC_LOG_CTRL IDS_INIT_IN_PROGRESS occur\n", kColourBlack, LOG_PLAIN);
  PostToDialog(msg::WM_USER_STATIC_LOG_CTRL, 0, res::IDS_INIT_IN_PROGRESS);
  m_comport_count = DiscoverPorts();
  if (!m_firmware.load_image()) return;
  if (m_bUserPort) {
    m_bPortFixed = true;
    Log(StrFormat("WM_USER_PROG_SETUP UPGRADE_PART occur[%d]\n", static_cast<int>(m_firmware.m_nTotalSegments)), kColourBlack,
        LOG_PLAIN);
    PostToDialog(msg::WM_USER_PROG_SETUP, m_firmware.m_nTotalSegments, msg::UPGRADE_PART);
    ConnectHandset();
  } else {
    m_bPortFixed = false;
    Log(StrFormat("WM_USER_PROG_SETUP CHECK_COM_PORT_PART occur[%d]\n", m_comport_count), kColourBlack, LOG_PLAIN);
    PostToDialog(msg::WM_USER_PROG_SETUP, static_cast<platform::WPARAM>(m_comport_count), msg::CHECK_COM_PORT_PART);
    m_nCurConnectRetry = 0;
    com_port_test(SearchVariant::Start);
  }
}

void CUpgradeWorker::OnRescan() {
  m_nDeviceCheck = 1;
  Log("Start Device Check\n", kColourError, LOG_PLAIN);
  ResetPort();
  PostToDialog(msg::WM_USER_STATIC_LOG_CTRL, 0, res::IDS_INIT_IN_PROGRESS);
  m_comport_count = DiscoverPorts();
  Log(StrFormat("WM_USER_PROG_SETUP CHECK_COM_PORT_PART occur[%d]\n", m_comport_count), kColourBlack, LOG_PLAIN);
  PostToDialog(msg::WM_USER_PROG_SETUP, static_cast<platform::WPARAM>(m_comport_count), msg::CHECK_COM_PORT_PART);
  com_port_test(SearchVariant::DeviceCheck);
}
