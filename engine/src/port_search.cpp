// The search for the one handset among the candidate ports.
#include "engine/upgrade_worker.h"
#include "platform/format.h"
#include "platform/serial_device.h"

using platform::kColourBlack;
using platform::LOG_PLAIN;
using platform::StrFormat;

// Each call probes one candidate. m_nCurConnectRetry counts probes across six passes over
// m_comport_count candidates: even passes use 115200 and odd passes use 460800. With 3 candidates
// and n = 4, pass 4 / 3 = 1 is odd, so candidate 4 % 3 = 1 is opened at 460800. At n = 18 the
// search ends. With no candidates, 0 >= 0 ends it before any division.
void CUpgradeWorker::com_port_test(SearchVariant variant) {
  m_searchVariant = variant;
  if (variant == SearchVariant::Start) {
    Log("WM_USER_STATIC_LOG_CTRL IDS_INIT_IN_PROGRESS occur\n", kColourBlack, LOG_PLAIN);
    PostToDialog(msg::StatusText{res::TextId::SearchInProgress});
  }
  Log(StrFormat("com_port_test() - WM_USER_PROG_PROC occur[%d]\n", m_nCurConnectRetry), kColourBlack, LOG_PLAIN);
  PostToDialog(msg::ProgressPos{m_nCurConnectRetry});

  const int n = m_nCurConnectRetry;
  const int count = m_comport_count;
  if (n >= 6 * count) {
    EndPortSearch(variant);
    return;
  }
  const int pass = n / count;
  int speed = 115200;
  if (pass % 2 == 0) {
    Log(StrFormat("115200 = m_nCurConnectRetry:[%d] m_comport_count:[%d] \n", n, count), kColourBlack, LOG_PLAIN);
  } else {
    Log(StrFormat("460800 = m_nCurConnectRetry:[%d] m_comport_count:[%d] \n", n, count), kColourBlack, LOG_PLAIN);
    // A device check during the NV rebuild stays at 115200 on odd passes, although the line above
    // logs 460800.
    speed = (variant == SearchVariant::DeviceCheck && m_bNvRebuild) ? 115200 : 460800;
  }
  const auto& candidates = m_discovery.Candidates();
  // With no candidate list, nothing is opened and no timer is armed here.
  if (candidates.empty()) return;
  m_nBaudRate = speed;
  m_strPortName = candidates[static_cast<std::size_t>(n % count)].port_name;
  Log(StrFormat("TRY %s\n", platform::SerialLogName(m_strPortName).c_str()), kColourBlack, LOG_PLAIN);
  m_com.Open(m_strPortName, m_nBaudRate, 8, "NONE", 1);
}

// The WAIT_COM_RESTORE expiry calls com_port_test again while the port is not fixed, so the search
// moves to its next probe by timer.
void CUpgradeWorker::EndProbeAttempt() {
  if (m_com.IsOpen() && m_com.Close()) Log(platform::SerialLogName(m_strPortName) + " Port Closed\n", kColourBlack, LOG_PLAIN);
  SetTimerLogged(timer::IDT_WAIT_COM_RESTORE, timer::kWaitComRestoreMs);
}

// An answer and a timeout both post the progress before counting the probe, and both end it the
// same way.
void CUpgradeWorker::OnProbeAnswered() {
  KillTimerLogged(timer::IDT_PORT_SEARCH);
  PostToDialog(msg::ProgressPos{m_nCurConnectRetry});
  ++m_nCurConnectRetry;
  Log(StrFormat("AT_PARSING__HWVER_OK - WM_USER_PROG_PROC 2 occur[%d]\n", m_nCurConnectRetry), kColourBlack, LOG_PLAIN);
  EndProbeAttempt();
}

void CUpgradeWorker::OnPortSearchTimer() {
  KillTimerLogged(timer::IDT_PORT_SEARCH);
  m_com.AbortWrite();
  Log("IDT_PORT_SEARCH timer expire\n", kColourBlack, LOG_PLAIN);
  PostToDialog(msg::ProgressPos{m_nCurConnectRetry});
  ++m_nCurConnectRetry;
  Log(StrFormat("IDT_PORT_SEARCH - WM_USER_PROG_PROC occur[%d]\n", m_nCurConnectRetry), kColourBlack, LOG_PLAIN);
  EndProbeAttempt();
}

// Setting m_bPortFixed turns later WAIT_COM_RESTORE expiries into reconnects on the chosen port
// instead of further probes.
void CUpgradeWorker::EndPortSearch(SearchVariant variant) {
  KillTimerLogged(timer::IDT_WAIT_COM_RESTORE);
  KillTimerLogged(timer::IDT_PORT_SEARCH);
  Log("port search complete\n", kColourBlack, LOG_PLAIN);
  m_bPortFixed = true;

  // When several candidates were found, the last one found leaves its port and baud rate in the
  // worker.
  int found = 0;
  for (const auto& candidate : m_discovery.Candidates()) {
    if (!candidate.found) continue;
    m_nBaudRate = static_cast<int>(candidate.baud_rate);
    m_strPortName = candidate.port_name;
    ++found;
  }

  using msg::AttemptOutcome;
  if (found == 1) {
    if (m_com.IsOpen() && m_com.Close()) Log(platform::SerialLogName(m_strPortName) + " Port Closed\n", kColourBlack, LOG_PLAIN);
    // A start request connects at once to the single handset, without asking the dialog.
    if (variant == SearchVariant::Start) {
      ConnectHandset();
      return;
    }
    m_bHandsetFound = true;
    if (SendToDialog(msg::DeviceCount{1}) == 0) {
      // The dialog counted a modem-mode handset besides this one and said so.
      EndAttempt(AttemptOutcome::SeveralHandsets, res::TextId::SeveralHandsets);
      return;
    }
    // A device check from OnRescan stops here with its attempt still running, so BeginAttempt in
    // the start request that follows keeps the attempt's number.
    if (m_nDeviceCheck != 0) {
      m_nDeviceCheck = 0;  // the start request that follows goes on with this attempt
      return;
    }
    ConnectHandset();
    return;
  }

  Log(StrFormat("orb_nova_count = [%d]\n", found), kColourBlack, LOG_PLAIN);
  // Only a device check reports the count and shows the several-handsets text; a start request
  // ends without text.
  if (found > 1) {
    Disconnect();
    if (variant == SearchVariant::DeviceCheck) SendToDialog(msg::DeviceCount{found});
    EndAttempt(AttemptOutcome::SeveralHandsets,
               variant == SearchVariant::DeviceCheck ? res::TextId::SeveralHandsets : res::TextId::None);
    return;
  }
  // No handset found: a device check takes DisconnectLeavingButtons, and a start takes Disconnect.
  if (variant == SearchVariant::DeviceCheck) {
    DisconnectLeavingButtons();
  } else {
    Disconnect();
  }
  SendToDialog(msg::DeviceCount{0});
  EndAttempt(AttemptOutcome::NoHandset, res::TextId::NoHandset);
}
