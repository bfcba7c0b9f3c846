// What the worker gives the firmware objects and the transfer, and the start request's
// steps on them.
#include <utility>

#include "engine/upgrade_worker.h"
#include "platform/format.h"

using platform::kColourBlack;
using platform::LOG_PLAIN;

void CUpgradeWorker::PostWire(const msg::Wire& message) {
  m_pOwnerDlg.Post(message.message, message.wParam, message.lParam);
}

void CUpgradeWorker::Completed(res::TextId text) {
  PostToDialog(msg::UpgradeEnd{text});
  EndAttempt(msg::AttemptOutcome::Completed, text);
}

std::intptr_t CUpgradeWorker::SendWire(const msg::Wire& message) {
  return m_pOwnerDlg.Send(message.message, message.wParam, message.lParam);
}

void CUpgradeWorker::Refused(res::TextId text, bool buttonsBack) {
  NoteReason(text);
  PostToDialog(msg::ButtonControl{buttonsBack, text});
}

void CUpgradeWorker::NoteReason(res::TextId text) {
  if (m_attempt.reason == res::TextId::None) m_attempt.reason = text;
}

void CUpgradeWorker::MarkCandidatePort() {
  devlink::MarkCandidatePort(m_discovery.Candidates(), m_bPortFixed, m_nCurConnectRetry, m_comport_count, m_nBaudRate);
}

void CUpgradeWorker::WritePort(const std::uint8_t* data, std::size_t length) { m_com.Write(data, length); }

void CUpgradeWorker::SwitchPortToLineMode() { m_com.SetReceiveMode(CCom::kLineMode); }

bool CUpgradeWorker::HandsetBspValid() const { return m_versions.m_tgtBsp.valid; }

protocol::SendWindow CUpgradeWorker::GetSendWindow() const { return {m_firmware.m_pSendPtr, m_firmware.m_nSendSize}; }

// The finish request carries the first 16 bytes of the stack text as the image holds it.
std::string CUpgradeWorker::ImageStackVersion() const { return std::string(m_versions.m_szStackText, 16); }

void CUpgradeWorker::ResetPort() {
  m_com.ResetState();
  m_com.SetOwnerWindow(m_window.Handle());
  m_com.SetWarningWindow(m_pOwnerDlg);
}

int CUpgradeWorker::DiscoverPorts() {
  return m_discovery.DiscoverPorts(*m_services.registry, static_cast<firmware::FirmwareHost&>(*this));
}

void CUpgradeWorker::OnCheckFile(const msg::CheckFile& request) {
  m_strFilePath = request.path;
  // Above the outermost handler, one of the worker's steps waits in a send to the dialog.
  m_bCheckInsideStep = m_nDispatchDepth > 1;
  // The check's refusal is the first reason it gives; an attempt keeps the first of its own.
  const res::TextId reasonBefore = std::exchange(m_attempt.reason, res::TextId::None);
  const bool ok = m_firmware.check_chosen_file();
  const res::TextId refusal = ok ? res::TextId::None : m_attempt.reason;
  if (reasonBefore != res::TextId::None) m_attempt.reason = reasonBefore;
  m_bCheckInsideStep = false;
  if (request.result != nullptr) {
    *request.result = {ok, m_firmware.m_bOldBinary ? m_firmware.m_strOldBinaryPath : std::string(), refusal};
  }
}

WorkerSnapshot CUpgradeWorker::Snapshot() const {
  WorkerSnapshot s;
  s.filePath = m_strFilePath;
  s.portName = m_strPortName;
  s.baudRate = m_nBaudRate;
  s.userPort = m_bUserPort;
  s.portFixed = m_bPortFixed;
  s.portOpen = m_com.IsOpen();
  s.startRequested = m_bStartRequested;
  s.allowDowngrade = m_nAllowDowngrade != 0;
  s.forceStack = m_nForceStack != 0;
  s.forceBoot = m_nForceBoot != 0;
  s.devMode = m_nDevMode;
  s.logVisible = m_bLogVisible;
  s.segmentDump = m_bSegmentDump;
  s.nvRebuild = m_bNvRebuild;
  s.nvDiffer = m_bNvDiffer;
  return s;
}
