// The hidden development mode: Ctrl+K, Ctrl+W, Ctrl+B, Ctrl+Y, each within 500 ms of the one
// before, switch it on or off in the dialog and in the worker together.
#include "res/fixed_texts.h"
#include "res/messages.h"
#include "ui/main_dialog_controller.h"

namespace ui {

void MainDialogController::OnKeyStep(int step) {
  switch (step) {
    case 0:
      m_window.SetTimer(kKeySequenceTimer, kKeySequenceStepMs);
      m_keySteps[0] = true;
      break;
    case 1:
      if (!m_keySteps[0]) return;
      m_window.SetTimer(kKeySequenceTimer, kKeySequenceStepMs);
      m_keySteps[1] = true;
      break;
    case 2:
      if (!m_keySteps[0] || !m_keySteps[1]) return;
      m_window.SetTimer(kKeySequenceTimer, kKeySequenceStepMs);
      m_keySteps[2] = true;
      break;
    default:
      if (!m_keySteps[0] || !m_keySteps[1] || !m_keySteps[2]) return;
      m_window.KillTimer(kKeySequenceTimer);
      m_keySteps = {};
      ToggleDevelopmentMode();
      break;
  }
}

void MainDialogController::ToggleDevelopmentMode() {
  if (m_development == 1) {
    m_view.ShowControl(Control::PortSetup, false);
    m_view.ShowControl(Control::ForcedBootloader, false);
    m_view.ShowControl(Control::Downgrade, false);
    m_view.EnableControl(Control::ForcedBootloader, false);
    m_view.EnableControl(Control::Downgrade, false);
    m_view.SetCheck(Control::ForcedBootloader, false);
    m_view.SetCheck(Control::Downgrade, false);
    m_development = 0;
    SetCaptionFromText(res::text::kNormalCaption);
    PostToWorker(msg::WM_USER_DEV_MODE, 0, msg::DEV_MODE_OFF);
    return;
  }
  if (!m_started) {
    m_view.SetCheck(Control::ForcedBootloader, false);
    m_view.SetCheck(Control::Downgrade, false);
  }
  m_view.EnableControl(Control::ForcedBootloader, true);
  m_view.EnableControl(Control::Downgrade, true);
  // Port Setup comes usable with the mode: the input controls are disabled from start-up
  // until an attempt has ended, which would leave no way to choose a port before the first.
  m_view.EnableControl(Control::PortSetup, true);
  m_view.ShowControl(Control::PortSetup, true);
  m_view.ShowControl(Control::ForcedBootloader, true);
  m_view.ShowControl(Control::Downgrade, true);
  m_development = 1;
  SetCaptionFromText(res::text::kDevelopmentCaption);
  PostToWorker(msg::WM_USER_DEV_MODE, 0, msg::DEV_MODE_ON);
}

}  // namespace ui
