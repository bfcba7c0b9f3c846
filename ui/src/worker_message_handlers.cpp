// The dialog's handlers of the messages the worker sends and posts to it.
#include <string>

#include "dialog_texts.h"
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

namespace {

// A text of the table, or text 168 for a number the table does not hold.
std::uint32_t TextOrUnknown(LPARAM number) {
  const auto n = static_cast<std::uint32_t>(number);
  return (number > 0 && res::HasText(n)) ? n : text::kUnknownError;
}

}  // namespace

LRESULT MainDialogController::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case msg::WM_USER_WORKER_READY: OnWorkerReady(); return 0;
    case msg::WM_USER_END: OnUpgradeEnd(lParam); return 0;
    case msg::WM_USER_PROG_SETUP: OnProgressSetup(wParam, lParam); return 0;
    case msg::WM_USER_PROG_PROC: m_view.SetProgressPos(static_cast<int>(lParam)); return 0;
    case msg::WM_USER_BTN_CTRL: OnButtonControl(wParam, lParam); return 0;
    case msg::WM_USER_STATIC_LOG_CTRL: OnStatusText(lParam); return 0;
    case msg::WM_USER_THREAD_END: OnThreadEnd(); return 0;
    case msg::WM_USER_PORT_INFO: OnPortInfo(wParam, lParam); return 0;
    case msg::WM_USER_DEVICE_COUNT: return OnDeviceCount(wParam);
    case msg::WM_USER_SEARCH_COUNT: m_view.HandsetsCounted(static_cast<int>(wParam)); return 0;
    case msg::WM_USER_ASK_YESNO: return OnAskYesNo(lParam);
    case msg::WM_USER_SHOW_INFO_BOX:
      m_view.ShowBox({0, *reinterpret_cast<const std::string*>(wParam), res::LoadText(text::kApplicationTitle),
                      BoxIcon::Information});
      return 1;
    case msg::WM_USER_SHOW_ERROR_BOX:
      m_view.ShowBox({0, reinterpret_cast<const char*>(wParam), res::LoadText(text::kProgramName), BoxIcon::Error});
      return 0;
    case msg::WM_USER_CABLE_LOST_WARNING:
      m_view.ShowBox({0, text::kCableLostText, text::kCableLostTitle, BoxIcon::Warning});
      return 0;
    case msg::WM_USER_RUN_PORT_SETUP:
      return m_view.RunPortSetup(*reinterpret_cast<msg::PortChoice*>(wParam)) ? 1 : 0;
    case WM_USER_UPDATE_CONTROLS: UpdateControls(); return 0;
    case WM_USER_UPDATE_MEMBERS: UpdateMembers(); return 0;
    case platform::WM_TIMER: OnTimer(static_cast<UINT>(wParam)); return 0;
    case platform::WM_CLOSE: OnExit(); return 0;
    default: return 0;
  }
}

void MainDialogController::OnWorkerReady() {
  m_workerReady = true;
  if (m_closeWhenReady) {
    m_closeWhenReady = false;
    PostToWorker(platform::WM_CLOSE);
    return;
  }
  m_view.WorkerReady();
}

void MainDialogController::OnUpgradeEnd(LPARAM text) {
  EnableInputControls(true);
  m_view.SetStatusText(res::LoadText(text::kUpgradeCompleted));
  m_state = DialogState::Completion;
  if (!m_view.AskUpgradeAnother(static_cast<std::uint32_t>(text))) {
    m_window.Post(platform::WM_CLOSE);
    return;
  }
  m_nextPhone = 1;
  m_busy = false;
  m_state = DialogState::Idle;
}

void MainDialogController::OnProgressSetup(WPARAM steps, LPARAM phase) {
  if (phase != msg::CHECK_COM_PORT_PART) m_busy = true;
  const ProgressRange range = ComputeProgressRange(steps, phase);
  m_view.SetProgressRange(range.lower, range.upper, range.wide);
  m_view.SetProgressPos(0);
}

void MainDialogController::OnButtonControl(WPARAM enable, LPARAM text) {
  const bool on = enable == msg::BTN_ENABLE;
  EnableInputControls(on);
  if (on && (m_state == DialogState::Upgrading || m_state == DialogState::Searching)) m_state = DialogState::Idle;
  if (text == 0) return;
  const std::uint32_t number = TextOrUnknown(text);
  const bool good = number == text::kUpgradeComplete2 || number == text::kBootloaderComplete;
  m_view.ShowBox({number, res::LoadText(number), res::LoadText(text::kProgramName),
                  good ? BoxIcon::Information : BoxIcon::Error});
}

void MainDialogController::OnStatusText(LPARAM text) {
  const auto number = static_cast<std::uint32_t>(text);
  if (text <= 0 || !res::HasText(number)) return;
  m_view.SetStatusText(res::LoadText(number));
}

void MainDialogController::OnThreadEnd() {
  m_workerReady = false;
  m_worker.WaitForThreadEnd();
  m_view.EndDialog();
}

void MainDialogController::OnPortInfo(WPARAM portName, LPARAM baud) {
  m_portName = *reinterpret_cast<const std::string*>(portName);
  m_portBaud = *reinterpret_cast<const int*>(baud);
  m_view.SetCaption(platform::StrFormat(text::kPortCaptionFormat, m_portName.c_str(), m_portBaud, text::kVersion));
  m_view.EnableControl(Control::Start, true);
}

LRESULT MainDialogController::OnAskYesNo(LPARAM text) {
  const std::uint32_t number = TextOrUnknown(text);
  const bool yes = m_view.AskYesNo({number, res::LoadText(number), res::LoadText(text::kProgramName)});
  return yes ? msg::IDYES : msg::IDNO;
}

void MainDialogController::OnTimer(UINT id) {
  if (id == kKeySequenceTimer) {
    m_keySteps = {};
    m_window.KillTimer(kKeySequenceTimer);
  } else if (id == kNextPhoneTimer) {
    OnNextPhoneTimer();
  }
}

}  // namespace ui
