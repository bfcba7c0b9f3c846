// The dialog's steps for the older handset that shows up as a USB modem: the preparation
// after the device decision, START on the modem path and the end of the attempt. The modem
// path's flow talks to the handset; the dialog decides here what follows.
#include "res/fixed_texts.h"
#include "res/text_table.h"
#include "ui/main_dialog_controller.h"

namespace ui {

using res::TextId;

void MainDialogController::UseModemDevices(std::shared_ptr<platform::RegistryProvider> registry) {
  ModemPathHost& host = *this;
  m_modemFlow = std::make_unique<ModemPathFlow>(m_loop, m_view, m_worker, host, std::move(registry));
}

void MainDialogController::ModemsCounted(int count) {
  m_modemCount = count;
  if (m_state != DialogState::Exiting) AfterModemSearch();
}

void MainDialogController::PrepareModemPath() {
  UpdateControls();
  if (m_nextPhone == 0) m_view.EnableControl(Control::Start, true);
  const msg::FileCheckResult check = CheckChosenFile();
  if (!check.ok || check.oldBinaryPath.empty()) {
    m_modemFlow->DropImage();
    // Ours: a refused file ends the attempt here; its box has been shown.
    if (!check.ok) return RefuseNextPhone(check.refusal);
    return ModemPathPrepared(TextId::None);
  }
  m_modemFlow->Prepare(check.oldBinaryPath, m_nextPhone == 0);
}

void MainDialogController::ModemPathPrepared(TextId refusal) {
  if (m_state == DialogState::Exiting) return;
  if (refusal != TextId::None) {
    // The refusal holds: no automatic START. The next START searches and asks the handset
    // again, as for the next phone; OPEN chooses another file first.
    return RefuseNextPhone(refusal);
  }
  m_nextPhone = 0;
  OnStart();
}

void MainDialogController::RefuseNextPhone(TextId refusal) {
  EnableStartOpen();
  AttemptEnded({msg::AttemptOutcome::Refused, refusal});
}

void MainDialogController::EnableStartOpen() {
  m_view.EnableControl(Control::Start, true);
  m_view.EnableControl(Control::Open, true);
}

void MainDialogController::StartModemPath() {
  if (!m_modemFlow->ImageLoaded() || m_pathText.empty()) {
    ShowTextBox(TextId::NoFileChosen, BoxIcon::Warning);
    AttemptEnded({msg::AttemptOutcome::Failed, TextId::NoFileChosen});
    return;
  }
  m_view.SetStatusText(res::text::kReadyToStart);
  UpdateMembers();
  m_view.SetProgressPhase(msg::Phase::Upgrade);
  m_view.SetProgressRange(0, 100, false);
  m_started = true;
  EnableInputControls(false);
  UpdateControls();
  m_state = DialogState::Upgrading;
  m_modemFlow->AnnounceStart();
}

void MainDialogController::ModemStartAnnounced() {
  if (m_state == DialogState::Exiting) return;
  if (!m_view.ConfirmOkCancel({TextId::ModemUpgradeQuestion, res::LoadText(TextId::ModemUpgradeQuestion),
                               res::LoadText(TextId::ProgramName), BoxIcon::Warning})) {
    EnableInputControls(true);
    AttemptEnded({msg::AttemptOutcome::Stopped, TextId::None});
    return;
  }
  if (m_modemFlow->Incompatible()) {
    m_view.ShowBox({TextId::IncompatibleBinary, res::LoadText(TextId::IncompatibleBinary),
                    res::LoadText(TextId::ProgramName), BoxIcon::Information});
    EnableInputControls(true);
    AttemptEnded({msg::AttemptOutcome::Refused, TextId::IncompatibleBinary});
    return;
  }
  m_view.SetStatusText(res::text::kErasingText);
  m_modemFlow->Run();
}

// Ours: exiting from here on asks first, as a half-erased or half-written flash is worth a
// question; before the erase and after the path has ended, EXIT closes at once.
void MainDialogController::ModemFlashChangeBegins() { m_busy = true; }

void MainDialogController::ModemControlsChanged() { UpdateControls(); }

void MainDialogController::ModemPathEnded(const modem::ModemPathEnd& end) {
  if (end.outcome == modem::ModemPathOutcome::Stopped || m_state == DialogState::Exiting) return;
  m_started = false;
  m_busy = false;
  if (end.outcome == modem::ModemPathOutcome::Failed) {
    EnableStartOpen();
    if (end.box) {
      ShowTextBox(end.text, BoxIcon::Warning);
    } else if (end.text != TextId::None) {
      m_view.SetStatusText(res::LoadText(end.text));
    }
    AttemptEnded({msg::AttemptOutcome::Failed, end.text});
    return;
  }
  m_state = DialogState::Completion;
  if (!m_view.AskUpgradeAnother(TextId::None)) {
    m_window.Post(platform::kWmClose);
  } else {
    BeginNextPhone();
  }
  AttemptEnded({msg::AttemptOutcome::Completed, TextId::None});
}

}  // namespace ui
