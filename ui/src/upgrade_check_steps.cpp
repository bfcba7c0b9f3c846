// The check after a completed upgrade: started once the attempt's end has come, and what
// follows its end (the finding shown, the held question and attempt's end, or EXIT's close).
#include <utility>

#include "ui/main_dialog_controller.h"

namespace ui {

void MainDialogController::StartCheck(const msg::AttemptEnd& end) {
  m_checkStep = CheckStep::Running;
  m_heldAttemptEnd = end;
  m_check->Start(m_pathText, m_window.Handle(), WM_USER_CHECK_END);
}

void MainDialogController::OnCheckEnd() {
  const UpgradeCheck::Outcome outcome = m_check->Finish();
  m_checkStep = CheckStep::None;
  const std::optional<msg::AttemptEnd> held = std::exchange(m_heldAttemptEnd, std::nullopt);
  if (m_state != DialogState::Exiting) {
    m_view.SetDetailLine(outcome.text);
    m_view.CheckEnded(outcome.passed, outcome.text);
    AskUpgradeAnother(m_completionText);
  }
  if (held) OnAttemptEnd(*held);
  // EXIT waited for the check to end before closing the worker.
  if (m_state == DialogState::Exiting) CloseWorker();
}

}  // namespace ui
