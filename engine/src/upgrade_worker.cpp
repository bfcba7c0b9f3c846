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
      m_transfer(*this, protocol::CDownloadTransfer::CurrentLocalTime, services.transfer),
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
  static_cast<UpgradeAttemptState&>(*this) = {};
  m_transfer.SetCurDataCount(0);
  m_versions.ResetUpgradeState();
  m_firmware.ResetUpgradeState();
  m_discovery.Clear();
}

LRESULT CUpgradeWorker::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Sends to the worker (log lines) are handled inside other handlers; the end of an attempt
  // is told once the outermost handler has returned.
  ++m_nDispatchDepth;
  const LRESULT result = Dispatch(message, wParam, lParam);
  if (--m_nDispatchDepth == 0) TellAttemptEnd();
  return result;
}

LRESULT CUpgradeWorker::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case msg::WM_PORT_NOTIFY:
      if (m_afterPause) {
        m_heldPortEvents.emplace_back(wParam, lParam);
      } else {
        OnPortNotify(wParam, lParam);
      }
      return 0;
    case msg::WM_USER_START_UPGRADE: OnStartUpgrade(lParam); return 0;
    case msg::WM_USER_RESCAN: OnRescan(); return 0;
    case msg::WM_USER_PORT_SETUP: OnPortSetup(); return 0;
    case msg::WM_USER_DEV_TOGGLE: OnDevToggle(lParam); return 0;
    case msg::WM_USER_DEV_MODE: OnDevMode(lParam); return 0;
    case msg::WM_USER_FILE_PATH: m_strFilePath = msg::FilePath::Decode(wParam, lParam).path; return 1;
    case msg::WM_USER_CHECK_FILE: OnCheckFile(msg::CheckFile::Decode(wParam, lParam)); return 1;
    case WM_USER_READ_SNAPSHOT: *ReadWorkerSnapshot::Decode(wParam, lParam).snapshot = Snapshot(); return 1;
    case msg::WM_USER_LOG_TX: {
      const msg::LogTx& line = msg::LogTx::Decode(wParam, lParam);
      return OnLogLine(line.text, line.colour, platform::LOG_TX);
    }
    case msg::WM_USER_LOG_RX: {
      const msg::LogRx& line = msg::LogRx::Decode(wParam, lParam);
      return OnLogLine(line.text, line.colour, platform::LOG_RX);
    }
    case msg::WM_USER_LOG_TEXT: {
      const msg::LogText& line = msg::LogText::Decode(wParam, lParam);
      return OnLogLine(line.text, line.colour, platform::LOG_PLAIN);
    }
    case platform::kWmTimer: OnTimer(static_cast<UINT>(wParam)); return 0;
    case platform::kWmClose: OnClose(); return 0;
    default: return 0;
  }
}

void CUpgradeWorker::OnClose() {
  if (m_attempt.running) {
    const msg::AttemptEnd end{msg::AttemptOutcome::Stopped, res::TextId::None, m_attempt.number};
    m_attempt = {};
    // What the stopped attempt had got to (the versions read, the bytes acknowledged) goes
    // with its end: a handset that may be half-written is told from one never touched.
    RecordAttemptEnd();
    if (m_services.reports) m_services.reports->Put(m_report);
    m_pOwnerDlg.Post(end);
  }
  m_window.Destroy();
  m_loop.Quit();
}

void CUpgradeWorker::OnPortSetup() {
  if (m_bUserPort) return;
  m_bUserPort = true;  // also keeps a second request from opening a second dialog
  msg::PortChoice choice;
  if (SendToDialog(msg::RunPortSetup{&choice}) == 0) {
    m_bUserPort = false;
    return;
  }
  m_strPortName = choice.portName;
  m_nBaudRate = choice.baudRate;
  Log(StrFormat("[%s]port, [%d]baud rate selected\n", m_strPortName.c_str(), m_nBaudRate), kColourBlack, LOG_PLAIN);
  SendToDialog(msg::PortInfo{m_strPortName, m_nBaudRate});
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
  } else if (which == msg::LOG_HIDE_WINDOW) {
    m_services.logWindow->ShowLogWindow(false);
    m_bLogVisible = false;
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

void CUpgradeWorker::BeginAttempt() {
  // A start request after a device check that accepted one handset goes on with its attempt.
  const std::uint32_t number = m_attempt.running ? m_attempt.number : ++m_attemptsBegun;
  m_attempt = {};
  m_attempt.running = true;
  m_attempt.number = number;
  m_report = {};
  m_report.attempt = m_attempt.number;
  m_phaseTimes = {platform::Clock::Now(), {}, {}, {}};
}

void CUpgradeWorker::EndAttempt(msg::AttemptOutcome outcome, res::TextId text) {
  if (m_attempt.running && !m_attempt.end) m_attempt.end = msg::AttemptEnd{outcome, text, m_attempt.number};
}

void CUpgradeWorker::TellAttemptEnd() {
  if (!m_attempt.running) return;
  if (!m_attempt.end) {
    if (!m_attempt.disconnected) return;
    m_attempt.disconnected = false;
    if (NvRebuildUnderWay()) return;  // the transfer's end hands over to the NV rebuild
    // Every other way into Disconnect ends the attempt: a failure, shown with its reason.
    m_attempt.end = msg::AttemptEnd{msg::AttemptOutcome::Failed, m_attempt.disconnectText, m_attempt.number};
  }
  const msg::AttemptEnd end = *m_attempt.end;
  m_attempt = {};
  RecordAttemptEnd();
  if (m_services.reports) m_services.reports->Put(m_report);
  m_pOwnerDlg.Post(end);
}

void CUpgradeWorker::PauseThen(std::uint32_t periodMs, std::function<void()> next) {
  m_afterPause = std::move(next);
  m_window.SetTimer(timer::IDT_WORKER_PAUSE, periodMs);
}

void CUpgradeWorker::OnPauseEnd() {
  m_window.KillTimer(timer::IDT_WORKER_PAUSE);
  if (!m_afterPause) return;
  const auto next = std::exchange(m_afterPause, nullptr);
  next();
  // What arrived meanwhile, in order, unless the step began another pause.
  while (!m_afterPause && !m_heldPortEvents.empty()) {
    const auto [code, value] = m_heldPortEvents.front();
    m_heldPortEvents.pop_front();
    OnPortNotify(code, value);
  }
}

void CUpgradeWorker::CancelPause() {
  m_window.KillTimer(timer::IDT_WORKER_PAUSE);
  m_afterPause = nullptr;
  m_heldPortEvents.clear();
  m_bNvRebootWait = false;
}
