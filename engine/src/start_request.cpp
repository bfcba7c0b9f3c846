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
using res::TextId;

// The order matters. The port is reset and the candidates discovered before the image is loaded,
// so a failed load ends the attempt with the reason the load noted. A user-chosen port then sizes
// the progress by segments and connects directly. Otherwise progress counts ports, and the search
// starts from probe 0.
void CUpgradeWorker::OnStartUpgrade(LPARAM options) {
  BeginAttempt();
  const auto start = msg::StartUpgrade::Decode(0, options);
  m_bStartRequested = true;
  // The decoded flags are kept as 0 or 1 for the firmware host's ForceBoot and AllowDowngrade
  // queries.
  m_nForceBoot = start.forceBoot ? 1 : 0;
  m_nForceStack = start.forceStack ? 1 : 0;
  m_nAllowDowngrade = start.allowDowngrade ? 1 : 0;
  m_bStopAtDecision = start.stopAtDecision;
  PostToDialog(msg::ButtonControl{false, TextId::None});
  Log(StrFormat("file path : %s\n", m_strFilePath.c_str()), kColourBlack, LOG_PLAIN);
  Log(StrFormat("file size : %llu byte\n", static_cast<unsigned long long>(m_firmware.m_nSendSize)), kColourBlack,
      LOG_PLAIN);
  ResetPort();
  Log("WM_USER_STATIC_LOG_CTRL IDS_INIT_IN_PROGRESS occur\n", kColourBlack, LOG_PLAIN);
  PostToDialog(msg::StatusText{TextId::IDS_INIT_IN_PROGRESS});
  m_comport_count = DiscoverPorts();
  if (!m_firmware.load_image()) {
    EndAttempt(msg::AttemptOutcome::Failed, m_attempt.reason);  // the load has shown why
    return;
  }
  if (m_bUserPort) {
    m_bPortFixed = true;
    Log(StrFormat("WM_USER_PROG_SETUP UPGRADE_PART occur[%d]\n", static_cast<int>(m_firmware.m_nTotalSegments)), kColourBlack,
        LOG_PLAIN);
    PostToDialog(msg::ProgressSetup{m_firmware.m_nTotalSegments, msg::Phase::Upgrade});
    ConnectHandset();
  } else {
    m_bPortFixed = false;
    Log(StrFormat("WM_USER_PROG_SETUP CHECK_COM_PORT_PART occur[%d]\n", m_comport_count), kColourBlack, LOG_PLAIN);
    PostToDialog(msg::ProgressSetup{static_cast<std::uintptr_t>(m_comport_count), msg::Phase::CheckComPort});
    m_nCurConnectRetry = 0;
    com_port_test(SearchVariant::Start);
  }
}

// m_nDeviceCheck = 1 makes EndPortSearch stop after accepting one handset and leave the attempt
// running for the start request. Unlike a start, no image is loaded here.
void CUpgradeWorker::OnRescan() {
  BeginAttempt();
  m_nDeviceCheck = 1;
  Log("Start Device Check\n", kColourError, LOG_PLAIN);
  ResetPort();
  PostToDialog(msg::StatusText{TextId::IDS_INIT_IN_PROGRESS});
  m_comport_count = DiscoverPorts();
  Log(StrFormat("WM_USER_PROG_SETUP CHECK_COM_PORT_PART occur[%d]\n", m_comport_count), kColourBlack, LOG_PLAIN);
  PostToDialog(msg::ProgressSetup{static_cast<std::uintptr_t>(m_comport_count), msg::Phase::CheckComPort});
  com_port_test(SearchVariant::DeviceCheck);
}
