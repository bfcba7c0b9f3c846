#include "engine/upgrade_worker.h"

#include "platform/format.h"

using platform::kColourBlack;
using platform::kColourError;
using platform::LOG_PLAIN;
using platform::LPARAM;
using platform::LRESULT;
using platform::StrFormat;
using platform::UINT;
using platform::WPARAM;

CUpgradeWorker::CUpgradeWorker(platform::MessageLoop& loop, WorkerServices services)
    : m_pOwnerDlg(services.ownerDialog),
      m_versions(*this),
      m_firmware(*this, m_versions),
      m_replies(m_versions),
      m_rules(*this, m_versions, m_firmware),
      m_transfer(*this),
      m_loop(loop),
      m_services(std::move(services)),
      m_rxBuffer(std::make_unique_for_overwrite<std::array<std::uint8_t, CCom::kExtractBufferSize>>()),
      m_window(loop, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }) {
  ResetUpgradeState();
  m_services.logWindow->ShowLogWindow(false);
  m_bNvRebuild = false;
  Log("InitalizationInitalizationInitalizationInitalizationInitalizationInitalization.\r\n", kColourError, LOG_PLAIN);
}

// The port object's destructor ends a pending write and stops its event thread; the image's
// releases the file and the buffers.
CUpgradeWorker::~CUpgradeWorker() { m_window.Destroy(); }

void CUpgradeWorker::ResetUpgradeState() {
  m_bStartRequested = false;
  m_nSetupMode = 0;
  m_bLogVisible = false;
  m_bUserPort = false;
  m_nMpuResetRetry = 0;
  m_bPortFixed = false;
  m_nCurConnectRetry = 0;
  m_transfer.SetCurDataCount(0);
  m_nConnectRetry = 0;
  m_nUpappRetry = 0;
  m_bBinaryMode = false;
  m_bSegmentDump = false;
  m_nDeviceCheck = 0;
  m_versions.ResetUpgradeState();
  m_firmware.ResetUpgradeState();
  m_discovery.Clear();
}

void CUpgradeWorker::HandOverUserPort(const std::string& portName, int baudRate) {
  m_strPortName = portName;
  m_nBaudRate = baudRate;
  Log(StrFormat("user select [%s]port, [%d]baud rate \n", portName.c_str(), baudRate), kColourBlack, LOG_PLAIN);
  m_bUserPort = true;
}

LRESULT CUpgradeWorker::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case msg::WM_PORT_NOTIFY: OnPortNotify(wParam, lParam); return 0;
    case msg::WM_USER_START_UPGRADE: OnStartUpgrade(lParam); return 0;
    case msg::WM_USER_RESCAN: OnRescan(); return 0;
    case msg::WM_USER_PORT_SETUP: OnPortSetup(); return 0;
    case msg::WM_USER_DEV_TOGGLE: OnDevToggle(lParam); return 0;
    case msg::WM_USER_DEV_MODE: OnDevMode(lParam); return 0;
    case msg::WM_USER_LOG_TX: return OnLogLine(wParam, lParam, platform::LOG_TX);
    case msg::WM_USER_LOG_RX: return OnLogLine(wParam, lParam, platform::LOG_RX);
    case msg::WM_USER_LOG_TEXT: return OnLogLine(wParam, lParam, platform::LOG_PLAIN);
    case platform::WM_TIMER: OnTimer(static_cast<UINT>(wParam)); return 0;
    case platform::WM_CLOSE:
      m_window.Destroy();
      m_loop.Quit();
      return 0;
    default: return 0;
  }
}

void CUpgradeWorker::OnPortSetup() {
  if (m_bUserPort) return;
  m_bUserPort = true;  // also keeps a second request from opening a second dialog
  msg::PortChoice choice;
  if (SendToDialog(msg::WM_USER_RUN_PORT_SETUP, reinterpret_cast<WPARAM>(&choice), 0) == 0) {
    m_bUserPort = false;
    return;
  }
  m_strPortName = choice.portName;
  m_nBaudRate = choice.baudRate;
  Log(StrFormat("[%s]port, [%d]baud rate selected\n", m_strPortName.c_str(), m_nBaudRate), kColourBlack, LOG_PLAIN);
  SendToDialog(msg::WM_USER_PORT_INFO, reinterpret_cast<WPARAM>(&m_strPortName), reinterpret_cast<LPARAM>(&m_nBaudRate));
}

void CUpgradeWorker::OnDevToggle(LPARAM which) {
  if (which == msg::LOG_TOGGLE_WINDOW) {
    if (m_bLogVisible) {
      m_services.logWindow->ShowLogWindow(false);
      m_bLogVisible = false;
    } else if (m_nDevMode == 1) {
      m_services.logWindow->ShowLogWindow(true);
      m_bLogVisible = true;
    }
  } else if (which == msg::LOG_TOGGLE_DUMP) {
    if (m_nDevMode == 1) m_bSegmentDump = !m_bSegmentDump;
  }
}

void CUpgradeWorker::OnDevMode(LPARAM which) {
  if (which == msg::DEV_MODE_OFF) {
    m_bUserPort = false;
    m_nDevMode = 0;
  } else if (which == msg::DEV_MODE_ON) {
    m_nDevMode = 1;
  }
}
