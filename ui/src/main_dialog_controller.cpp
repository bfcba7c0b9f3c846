// Start-up, the user's commands, the file choice, START and EXIT.
#include "ui/main_dialog_controller.h"

#include "res/fixed_texts.h"
#include "res/messages.h"
#include "res/text_table.h"

namespace ui {

using platform::LPARAM;
using platform::UINT;
using platform::WPARAM;
using res::TextId;

namespace {
// The input controls, in the order they are switched.
constexpr Control kInputControls[] = {Control::PortSetup, Control::Start,           Control::Open,
                                      Control::Path,      Control::ForcedBootloader, Control::Downgrade};
}  // namespace

// m_window hands each of its messages to WindowProc through a lambda that captures this.
MainDialogController::MainDialogController(platform::MessageLoop& loop, DialogView& view, WorkerAccess& worker,
                                           platform::Profile& profile)
    : m_loop(loop),
      m_view(view),
      m_worker(worker),
      m_profile(profile),
      m_window(loop, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }) {}

MainDialogController::~MainDialogController() = default;

bool MainDialogController::OnInitDialog() {
  // Only the profile value 1 for DEVELOPMENT/DEV starts in development mode. Any other value, a
  // missing entry included, keeps the normal caption and hides Port Setup.
  m_development = m_profile.GetInt("DEVELOPMENT", "DEV", 0);
  if (m_development == 1) {
    m_view.ShowControl(Control::PortSetup, true);
    SetCaptionFromText(res::text::kDevelopmentCaption);
  } else {
    m_view.ShowControl(Control::PortSetup, false);
    SetCaptionFromText(res::text::kNormalCaption);
  }
  m_view.ShowControl(Control::ForcedBootloader, false);
  m_view.ShowControl(Control::Downgrade, false);

  // All input controls are disabled first and then Start and Open are re-enabled. Until an attempt
  // has ended, only those two can be used, plus Port Setup in development mode.
  EnableInputControls(false);
  m_modemCount = 0;
  m_nextPhone = 0;
  m_view.EnableControl(Control::Start, true);
  m_view.EnableControl(Control::Open, true);
  if (m_development == 1) m_view.EnableControl(Control::PortSetup, true);  // as when the mode is switched on
  m_modemCount = 0;

  m_state = DialogState::Idle;
  // Confirming the battery warning keeps the dialog. Cancelling posts a close to the dialog's own
  // window and returns false.
  if (m_view.ConfirmOkCancel({TextId::BatteryWarning, res::LoadText(TextId::BatteryWarning), "",
                              BoxIcon::Warning})) {
    return true;
  }
  m_window.Post(platform::kWmClose);
  return false;
}

// Unknown ids return false so that the caller can handle them. The four key-step commands feed the
// development-mode sequence as steps 0 to 3.
bool MainDialogController::OnCommand(int id) {
  switch (id) {
    case command::kStart: OnStart(); return true;
    case command::kOpen: ChooseFile(true); return true;
    case command::kExit: OnExit(); return true;
    case command::kPortSetup: PostToWorker(msg::WM_USER_PORT_SETUP); return true;
    case command::kKeyStep1: OnKeyStep(0); return true;
    case command::kKeyStep2: OnKeyStep(1); return true;
    case command::kKeyStep3: OnKeyStep(2); return true;
    case command::kKeyStep4: OnKeyStep(3); return true;
    case command::kToggleLogWindow: PostToWorker(msg::WM_USER_DEV_TOGGLE, 0, msg::LOG_TOGGLE_WINDOW); return true;
    case command::kToggleDump:
      // The dump toggle is ignored outside development mode, while the log window toggle always
      // goes to the worker.
      if (m_development == 1) PostToWorker(msg::WM_USER_DEV_TOGGLE, 0, msg::LOG_TOGGLE_DUMP);
      return true;
    default: return false;
  }
}

bool MainDialogController::OnSysCommand(unsigned id) {
  if ((id & ~0xFu) == command::kSysAbout) {
    m_view.ShowAbout();
    return true;
  }
  // Close from the system menu goes through OnExit like EXIT, so a busy dialog asks first.
  if (id == command::kSysClose) {
    OnExit();
    return true;
  }
  return false;
}

void MainDialogController::OnDropFiles(const std::vector<std::string>& paths) {
  // The paths are walked from last to first and each one is written to the path control. After the
  // loop, the first dropped path is the one that stays.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    m_pathText = *it;
    UpdateControls();
  }
}

void MainDialogController::OnLogWindowHideRequest() {
  PostToWorker(msg::WM_USER_DEV_TOGGLE, 0, msg::LOG_HIDE_WINDOW);
}

void MainDialogController::OnFileFromSecondStart(const std::string& path) {
  // While exiting, a file from a second start is dropped silently. In any state other than Idle or
  // Completion, the user is warned and the file is ignored.
  if (m_state == DialogState::Exiting) return;
  // After a completed upgrade nothing runs: the file is for the next phone.
  if (m_state != DialogState::Idle && m_state != DialogState::Completion) {
    ShowTextBox(TextId::IDS_UPGRADE_IN_PROGRESS, BoxIcon::Warning);
    return;
  }
  // The path is set as if it had been dropped, then checked by the worker without opening the file
  // dialog.
  OnDropFiles({path});
  ChooseFile(false);
}

msg::FileCheckResult MainDialogController::ChooseFile(bool ask) {
  // The path control's text is read first, so a path typed by hand is where the file dialog starts
  // and what gets checked.
  UpdateMembers();
  if (ask) {
    std::string chosen;
    // A cancelled file dialog returns a default-constructed result without any check and leaves
    // the path unchanged.
    if (!m_view.ChooseFirmwareFile(m_pathText, chosen)) return {};
    m_pathText = chosen;
  }
  UpdateControls();
  m_view.EnableControl(Control::Start, true);
  const msg::FileCheckResult check = CheckChosenFile();
  // Start stays enabled even after a failed check; the status text and progress bar then keep
  // their old values.
  if (!check.ok) return check;
  m_view.SetStatusText(res::text::kReadyToStart);
  m_view.SetProgressPos(0);
  UpdateControls();
  return check;
}

void MainDialogController::OnStart() {
  // A pending next phone comes first: Start and Open are disabled, the state becomes Searching,
  // and what follows is left to kNextPhoneTimer after kNextPhoneDelayMs.
  if (m_nextPhone != 0) {
    m_view.EnableControl(Control::Start, false);
    m_view.EnableControl(Control::Open, false);
    m_window.SetTimer(kNextPhoneTimer, kNextPhoneDelayMs);
    m_state = DialogState::Searching;
    return;
  }
  // A counted modem-mode handset takes the modem path; with none counted, the worker path runs.
  if (m_modemCount != 0) {
    StartModemPath();
    return;
  }
  StartWorkerPath();
}

void MainDialogController::StartWorkerPath() {
  UpdateControls();
  // An empty path stops here with a warning, before m_started is set or anything reaches the
  // worker.
  if (m_pathText.empty()) {
    ShowTextBox(TextId::NoFileChosen, BoxIcon::Warning);
    return;
  }
  m_view.SetProgressPos(0);
  m_started = true;
  UpdateMembers();
  // The path is sent before the start is posted, so the worker has the file when StartUpgrade
  // arrives.
  m_worker.Window().Send(msg::FilePath{m_pathText});
  EnableInputControls(false);
  const bool downgrade = m_view.IsChecked(Control::Downgrade);
  const bool forcedBootloader = m_view.IsChecked(Control::ForcedBootloader);
  m_state = DialogState::Upgrading;
  // The second flag of StartUpgrade is always false on this path. Downgrade and forced bootloader
  // come from their check boxes, which only development mode shows and enables.
  m_worker.Window().Post(msg::StartUpgrade{downgrade, false, forcedBootloader, m_stopAtDecision});
}

void MainDialogController::OnExit() {
  // The user is asked only while m_busy is set, and answering No leaves everything running.
  if (m_busy) {
    const MessageBox question{TextId::ExitQuestion, res::LoadText(TextId::ExitQuestion),
                              res::LoadText(TextId::ProgramName)};
    if (!m_view.AskYesNo(question)) return;
  }
  m_state = DialogState::Exiting;
  // The modem flow is stopped before the check or the worker, so that its link's waits end at
  // once.
  if (m_modemFlow) m_modemFlow->Stop();
  if (m_checkStep == CheckStep::Running) {
    m_check->Stop();  // the worker is closed once the check has ended and its port is closed
    return;
  }
  // With no check running, the check step is reset before the worker is closed.
  m_checkStep = CheckStep::None;
  CloseWorker();
}

void MainDialogController::CloseWorker() {
  // A close asked for before the worker exists is delivered once it reports ready, so that
  // the program cannot be left without a way to end.
  if (!m_workerReady) {
    m_closeWhenReady = true;
    return;
  }
  PostToWorker(platform::kWmClose);
}

msg::FileCheckResult MainDialogController::CheckChosenFile() {
  msg::FileCheckResult result;
  // The result is filled by the worker through the pointer in the message, and is read only after
  // the send returns.
  m_worker.Window().Send(msg::CheckFile{m_pathText, &result});
  return result;
}

void MainDialogController::PostToWorker(UINT message, WPARAM wParam, LPARAM lParam) {
  m_worker.Window().Post(message, wParam, lParam);
}

void MainDialogController::EnableInputControls(bool enable) {
  for (Control control : kInputControls) m_view.EnableControl(control, enable);
}

void MainDialogController::UpdateControls() { m_view.SetPathText(m_pathText); }

void MainDialogController::UpdateMembers() { m_pathText = m_view.PathText(); }

void MainDialogController::SetCaptionFromText(const std::string& caption) {
  // kVersion is appended after a space, so the normal caption ends in " (v1.0)".
  m_view.SetCaption(caption + " " + res::text::kVersion);
}

void MainDialogController::ShowTextBox(TextId text, BoxIcon icon) {
  // The box shows the text without its padding, under the program name as title.
  m_view.ShowBox({text, res::WithoutPadding(res::LoadText(text)), res::LoadText(TextId::ProgramName), icon});
}

}  // namespace ui
