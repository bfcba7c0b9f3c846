// The dialog's handlers of the messages the worker sends and posts to it.
#include <string>
#include <utility>

#include "res/fixed_texts.h"
#include "platform/format.h"
#include "res/messages.h"
#include "res/text_table.h"
#include "ui/main_dialog_controller.h"
#include "ui/progress_range.h"

namespace ui {

using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;
using res::TextId;

namespace {

// A text of the table, or text 168 for a number the table does not hold.
TextId TextOrUnknown(TextId text) {
  // A text id is kept only when it is not None and the table holds it. Any other id, None
  // included, becomes UnknownError, so the boxes and the yes/no question always have a text to
  // load.
  return (text != TextId::None && res::HasText(text)) ? text : TextId::UnknownError;
}

}  // namespace

// Each message is decoded from wParam and lParam by its own message type and passed to one
// handler. Most cases return 0. The ones that return something else are the device count, the
// yes/no answer as kIdYes or kIdNo, the port setup's 1 or 0, and the info box's 1.
LRESULT MainDialogController::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case msg::WM_USER_WORKER_READY: OnWorkerReady(); return 0;
    case msg::WM_USER_END: OnUpgradeEnd(msg::UpgradeEnd::Decode(wParam, lParam)); return 0;
    case msg::WM_USER_PROG_SETUP: OnProgressSetup(msg::ProgressSetup::Decode(wParam, lParam)); return 0;
    case msg::WM_USER_PROG_PROC: m_view.SetProgressPos(msg::ProgressPos::Decode(wParam, lParam).position); return 0;
    case msg::WM_USER_TRANSFER_PROGRESS:
      m_view.SetTransferProgress(msg::TransferProgress::Decode(wParam, lParam));
      return 0;
    case msg::WM_USER_HANDSET_ANSWERED: m_view.HandsetAnswered(); return 0;
    case msg::WM_USER_BTN_CTRL: OnButtonControl(msg::ButtonControl::Decode(wParam, lParam)); return 0;
    case msg::WM_USER_STATIC_LOG_CTRL: OnStatusText(msg::StatusText::Decode(wParam, lParam)); return 0;
    case msg::WM_USER_THREAD_END: OnThreadEnd(); return 0;
    case msg::WM_USER_PORT_INFO: OnPortInfo(msg::PortInfo::Decode(wParam, lParam)); return 0;
    case msg::WM_USER_DEVICE_COUNT: return OnDeviceCount(msg::DeviceCount::Decode(wParam, lParam).count);
    case msg::WM_USER_ASK_YESNO: return OnAskYesNo(msg::AskYesNo::Decode(wParam, lParam));
    case msg::WM_USER_ATTEMPT_END: OnAttemptEnd(msg::AttemptEnd::Decode(wParam, lParam)); return 0;
    case msg::WM_USER_SHOW_INFO_BOX:
      m_view.ShowBox({TextId::None, msg::ShowInfoBox::Decode(wParam, lParam).text, res::LoadText(TextId::ApplicationTitle),
                      BoxIcon::Information});
      return 1;
    case msg::WM_USER_SHOW_ERROR_BOX:
      m_view.ShowBox({TextId::None, msg::ShowErrorBox::Decode(wParam, lParam).text, res::LoadText(TextId::ProgramName),
                      BoxIcon::Error});
      return 0;
    case msg::WM_USER_CABLE_LOST_WARNING:
      m_view.ShowBox({TextId::None, res::text::kCableLostText, res::text::kCableLostTitle, BoxIcon::Warning});
      return 0;
    case msg::WM_USER_RUN_PORT_SETUP: return m_view.RunPortSetup(*msg::RunPortSetup::Decode(wParam, lParam).choice) ? 1 : 0;
    case WM_USER_UPDATE_CONTROLS: UpdateControls(); return 0;
    case WM_USER_UPDATE_MEMBERS: UpdateMembers(); return 0;
    case WM_USER_CHECK_END: OnCheckEnd(); return 0;
    case platform::kWmTimer: OnTimer(static_cast<UINT>(wParam)); return 0;
    case platform::kWmClose: OnExit(); return 0;
    default: return 0;
  }
}

void MainDialogController::OnWorkerReady() {
  m_workerReady = true;
  // A close asked for before the worker was ready is held in m_closeWhenReady and forwarded here,
  // once. In that case the view is not told the worker is ready.
  if (m_closeWhenReady) {
    m_closeWhenReady = false;
    PostToWorker(platform::kWmClose);
    return;
  }
  m_view.WorkerReady();
}

void MainDialogController::OnUpgradeEnd(const msg::UpgradeEnd& end) {
  m_view.SetStatusText(res::LoadText(TextId::UpgradeCompletedStatus));
  m_state = DialogState::Completion;
  // With a check, the ask-another question is deferred: the completion text waits in
  // m_completionText and inputs stay disabled until OnAttemptEnd sees a Completed end and calls
  // StartCheck.
  if (m_check != nullptr) {
    // The check needs the attempt's end (the worker's report names the port); the question
    // waits for the check.
    EnableInputControls(false);
    m_completionText = end.text;
    m_checkStep = CheckStep::AwaitingAttemptEnd;
    m_view.SetDetailLine(m_check->WaitingText());
    m_view.CheckBegan();
    return;
  }
  AskUpgradeAnother(end.text);
}

void MainDialogController::BeginNextPhone() {
  m_view.SetDetailLine("");  // the next phone's figures start afresh
  m_nextPhone = 1;
  m_state = DialogState::Idle;
}

void MainDialogController::AskUpgradeAnother(TextId completion) {
  EnableInputControls(true);
  // Declining closes the dialog by posting kWmClose to itself. Accepting returns the state to Idle
  // with m_nextPhone set to 1 and m_busy cleared.
  if (!m_view.AskUpgradeAnother(completion)) {
    m_window.Post(platform::kWmClose);
    return;
  }
  BeginNextPhone();
  m_busy = false;
}

void MainDialogController::OnAttemptEnd(const msg::AttemptEnd& end) {
  // std::exchange clears the pending flag on the first attempt end, whatever its outcome, but only
  // a NoHandset outcome is swallowed. So at most one NoHandset end after the modem worker's end is
  // ignored.
  if (std::exchange(m_modemWorkerEndPending, false) && end.outcome == msg::AttemptOutcome::NoHandset) return;
  // Only a Completed end starts the check. Any other outcome goes through AttemptEnded as usual.
  if (m_checkStep == CheckStep::AwaitingAttemptEnd && end.outcome == msg::AttemptOutcome::Completed) {
    StartCheck(end);
    return;
  }
  AttemptEnded(end);
}

void MainDialogController::AttemptEnded(const msg::AttemptEnd& end) {
  // Only Upgrading and Searching fall back to Idle; Completion and other states are left as they
  // are.
  if (m_state == DialogState::Upgrading || m_state == DialogState::Searching) m_state = DialogState::Idle;
  // A transfer that did not complete has no time left: its figures go.
  if (end.outcome != msg::AttemptOutcome::Completed) m_view.SetDetailLine("");
  m_view.AttemptEnded(end);
}

void MainDialogController::OnProgressSetup(const msg::ProgressSetup& setup) {
  // The port search phase (CheckComPort) does not mark the dialog busy and instead clears the
  // detail line, while every other phase sets m_busy. The bar's range comes from the step count
  // and the phase's number, and the position restarts at 0.
  if (setup.phase != msg::Phase::CheckComPort) m_busy = true;
  if (setup.phase == msg::Phase::CheckComPort) m_view.SetDetailLine("");  // a new search: no figures yet
  m_view.SetProgressPhase(setup.phase);
  const ProgressRange range = ComputeProgressRange(setup.steps, static_cast<std::intptr_t>(setup.phase));
  m_view.SetProgressRange(range.lower, range.upper, range.wide);
  m_view.SetProgressPos(0);
}

void MainDialogController::OnButtonControl(const msg::ButtonControl& control) {
  EnableInputControls(control.enable);
  if (control.text == TextId::None) return;
  const TextId text = TextOrUnknown(control.text);
  // The icon is Information only for the two completion texts. Any other text, including one
  // replaced by UnknownError, is shown as an error.
  const bool good = text == TextId::IDS_UPGRADE_COMPLETE_2 || text == TextId::BootloaderUpgradeCompleted;
  m_view.ShowBox({text, res::LoadText(text), res::LoadText(TextId::ProgramName),
                  good ? BoxIcon::Information : BoxIcon::Error});
}

void MainDialogController::OnStatusText(const msg::StatusText& status) {
  // Unlike the boxes, a status text the table lacks is dropped rather than replaced by
  // UnknownError, so the previous status stays on screen.
  if (status.text == TextId::None || !res::HasText(status.text)) return;
  m_view.SetStatusText(res::LoadText(status.text));
}

void MainDialogController::OnThreadEnd() {
  m_workerReady = false;
  // m_workerReady is cleared before blocking on the worker's thread end, and the dialog ends only
  // after that wait returns.
  m_worker.WaitForThreadEnd();
  m_view.EndDialog();
}

void MainDialogController::OnPortInfo(const msg::PortInfo& info) {
  // Start becomes available only once the worker reports a port. The caption then shows that
  // port's name, its baud rate and the version.
  m_view.SetCaption(platform::StrFormat(res::text::kPortCaptionFormat, info.portName.c_str(), info.baudRate, res::text::kVersion));
  m_view.EnableControl(Control::Start, true);
}

LRESULT MainDialogController::OnAskYesNo(const msg::AskYesNo& ask) {
  const TextId text = TextOrUnknown(ask.question);
  const bool yes = m_view.AskYesNo({text, res::LoadText(text), res::LoadText(TextId::ProgramName)});
  return yes ? msg::kIdYes : msg::kIdNo;
}

void MainDialogController::OnTimer(UINT id) {
  // When the key-sequence timer fires, the collected key steps are reset and the timer is stopped,
  // so a half-typed sequence does not carry over. The next-phone timer has its own handler, and
  // other ids are ignored.
  if (id == kKeySequenceTimer) {
    m_keySteps = {};
    m_window.KillTimer(kKeySequenceTimer);
  } else if (id == kNextPhoneTimer) {
    OnNextPhoneTimer();
  }
}

}  // namespace ui
