// After a completion and "&Upgrade": the next START searches for the handset again, and the
// device decision starts the upgrade when exactly one is found.
#include "res/messages.h"
#include "res/text_table.h"
#include "ui/main_dialog_controller.h"

namespace ui {

void MainDialogController::OnNextPhoneTimer() {
  m_window.KillTimer(kNextPhoneTimer);
  m_view.SetStatusText(res::LoadText(res::TextId::NextPhoneSearch));
  m_view.SetProgressPos(10);
  if (!m_modemFlow) return AfterModemSearch();
  m_modemFlow->CountModems();
}

void MainDialogController::AfterModemSearch() {
  m_view.SetProgressPos(100);
  if (m_modemCount <= 1) {
    PostToWorker(msg::WM_USER_RESCAN);
  } else {
    m_window.Handle().Send(msg::DeviceCount{2});
    AttemptEnded({msg::AttemptOutcome::SeveralHandsets, res::TextId::SeveralHandsets});
  }
}

platform::LRESULT MainDialogController::OnDeviceCount(int count) {
  const long long total = static_cast<long long>(m_modemCount) + static_cast<long long>(count);
  if (total == 1 && m_nextPhone != 0) {
    m_view.EnableControl(Control::Start, false);
    m_view.EnableControl(Control::Open, false);
    if (m_modemCount != 0) {
      // The phone is the modem-mode handset: the worker's search ends its own attempt with
      // none found, and the attempt goes on here.
      m_modemWorkerEndPending = count == 0;
      PrepareModemPath();
      return 1;
    }
    // Ours: a refused file ends the attempt here; its box has been shown.
    if (const msg::FileCheckResult check = ChooseFile(false); !check.ok) {
      RefuseNextPhone(check.refusal);
      return 1;
    }
    m_nextPhone = 0;
    OnStart();
    return 1;
  }
  if (total == 1) {
    m_view.EnableControl(Control::Start, true);
    m_view.EnableControl(Control::Open, true);
    return 1;
  }
  if (m_state == DialogState::Searching) m_state = DialogState::Idle;
  ShowTextBox(total > 1 ? res::TextId::SeveralHandsets : res::TextId::NoHandset, BoxIcon::Warning);
  return 0;
}

}  // namespace ui
