// The older handset that shows up as a USB modem: the preparation after the device decision,
// START on the modem path, and the end of the modem-path thread. Everything that talks to
// the handset runs on the modem runner's thread; what it reports comes back here.
#include <fstream>
#include <iterator>
#include <vector>

#include "dialog_texts.h"
#include "modem_dialog_bridge.h"
#include "modem/flash_packets.h"
#include "res/text_table.h"
#include "ui/main_dialog_controller.h"

namespace ui {

using res::TextId;

namespace {
constexpr char kBinaryOpenFail[] = "Binary file open Fail...!!!";
constexpr char kUpgradeReady[] = "Upgrade Ready...";
constexpr char kReadyToStartPadded[] = "Ready to Start       ";
}  // namespace

MainDialogController::~MainDialogController() {
  if (m_modemLink) m_modemLink->Stop();
}

void MainDialogController::UseModemDevices(std::shared_ptr<platform::RegistryProvider> registry) {
  m_modemRunner = std::make_unique<ModemRunner>(m_window.Handle(), WM_USER_MODEM_CALLS);
  m_modemLog = std::make_unique<ModemLog>(*this);
  m_modemEvents = std::make_unique<ModemEvents>(*this);
  m_modemLink = std::make_unique<modem::ModemLink>(std::move(registry), *m_modemLog);
}

void MainDialogController::SetModemBarPos(int position) {
  m_modemBarPos = position;
  m_view.SetProgressPos(position);
}

void MainDialogController::ShowModemProgress(modem::ModemPhase phase, unsigned done, unsigned total) {
  m_phase = phase;
  const modem::ModemProgressUpdate update = modem::ShowModemProgress(done, total, phase, m_modemBarPos);
  if (update.position) SetModemBarPos(*update.position);
  if (update.status) m_view.SetStatusText(*update.status);
}

void MainDialogController::PrepareModemPath(std::function<void()> then) {
  UpdateControls();
  if (m_nextPhone == 0) m_view.EnableControl(Control::Start, true);
  m_modemRefusal = TextId::None;
  const msg::FileCheckResult check = CheckChosenFile();
  if (!check.ok || check.oldBinaryPath.empty()) return then();

  m_imagePath = check.oldBinaryPath;
  m_view.SetStatusText(text::kReadyToStart);
  SetModemBarPos(0);
  UpdateControls();
  m_imageLoaded = false;
  std::ifstream file(m_imagePath, std::ios::binary);
  if (!file) {
    ShowTextBox(TextId::FileMissing, BoxIcon::Warning);
    return then();
  }
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  m_imageSize = static_cast<std::uint32_t>(image.size());
  m_imageInfo = modem::ParseOldBinary(image);
  if (!m_imageInfo.headerOk) {
    m_view.ShowBox({0, kBinaryOpenFail, res::LoadText(TextId::ProgramName), BoxIcon::Warning});
    return then();
  }
  ShowModemProgress(m_phase, 0, 1);
  m_imageLoaded = true;
  m_modemLink->lastSector = modem::SectorOfOffset(m_imageSize);
  m_incompatible = !m_imageInfo.markerFound;
  if (!m_incompatible) {
    m_modemLink->imageNvText = m_imageInfo.nvText;
    m_view.SetStatusText(kUpgradeReady);
    if (m_nextPhone == 0) {
      m_view.ShowControl(Control::Start, true);
      m_view.EnableControl(Control::Start, true);
    }
    m_view.SetStatusText(kReadyToStartPadded);
    UpdateMembers();
  }

  // Ask the handset for its versions on the link's thread.
  modem::ModemLink& link = *m_modemLink;
  m_modemRunner->Run([this, &link, then = std::move(then)]() mutable {
    std::array<std::uint8_t, modem::kVersionAnswerSize> answer{};
    link.OpenModem();
    link.WriteModem("AT+CEXT=1\n");
    link.ReadModem(answer, 300);
    link.Pause(300);
    link.WriteModem("AT+SYSVer\r");
    answer.fill(0);
    link.ReadModem(answer, 300);
    link.CloseModem();
    m_modemRunner->ToDialog([this, answer, then = std::move(then)] {
      if (!m_incompatible) ApplyModemVersionRules(answer);
      then();
    });
  });
}

void MainDialogController::ApplyModemVersionRules(const std::array<std::uint8_t, modem::kVersionAnswerSize>& answer) {
  const modem::VersionVerdict verdict = modem::ApplyVersionRules(modem::ParseVersionAnswer(answer), m_imageInfo);
  if (verdict.bootDiffers) {
    m_modemLink->bootDiffers = true;
    m_modemLink->bootErase = true;
  }
  if (verdict.disableStart) {
    m_view.EnableControl(Control::Start, false);
    m_modemRefusal = verdict.warning;
  }
  if (verdict.warning != TextId::None) {
    m_view.ShowBox({res::Number(verdict.warning), res::LoadText(verdict.warning), res::LoadText(TextId::ProgramName),
                    BoxIcon::Warning});
  }
}

void MainDialogController::StartModemPath() {
  if (!m_imageLoaded || m_pathText.empty()) {
    ShowTextBox(TextId::NoFileChosen, BoxIcon::Warning);
    EndModemAttempt(msg::AttemptOutcome::Failed, TextId::NoFileChosen);
    return;
  }
  m_view.SetStatusText(text::kReadyToStart);
  UpdateMembers();
  m_view.SetProgressRange(0, 100, false);
  SetModemBarPos(0);
  m_started = true;
  EnableInputControls(false);
  UpdateControls();
  m_forcedBootloader = m_view.IsChecked(Control::ForcedBootloader) ? 1 : 0;
  m_downgrade = m_view.IsChecked(Control::Downgrade) ? 1 : 0;
  m_state = DialogState::Upgrading;
  modem::ModemLink& link = *m_modemLink;
  m_modemRunner->Run([this, &link] {
    std::array<std::uint8_t, 64> answer{};
    link.OpenModem();
    link.WriteModem("AT+CEXT=1\n");
    link.ReadModem(answer, 300);
    link.CloseModem();
    m_modemRunner->ToDialog([this] { ConfirmModemPath(); });
  });
}

void MainDialogController::ConfirmModemPath() {
  if (m_state == DialogState::Exiting) return;
  if (!m_view.ConfirmOkCancel({res::Number(TextId::ModemUpgradeQuestion), res::LoadText(TextId::ModemUpgradeQuestion),
                               res::LoadText(TextId::ProgramName), BoxIcon::Warning})) {
    EnableInputControls(true);
    EndModemAttempt(msg::AttemptOutcome::Stopped, TextId::None);
    return;
  }
  if (m_incompatible) {
    m_view.ShowBox({res::Number(TextId::IncompatibleBinary), res::LoadText(TextId::IncompatibleBinary),
                    res::LoadText(TextId::ProgramName), BoxIcon::Information});
    EnableInputControls(true);
    EndModemAttempt(msg::AttemptOutcome::Refused, TextId::IncompatibleBinary);
    return;
  }
  m_view.SetStatusText(modem::kErasingText);
  m_busy = true;
  modem::ModemLink& link = *m_modemLink;
  m_modemRunner->Run([this, &link, imagePath = m_imagePath, imageLoaded = m_imageLoaded] {
    const modem::ModemPathEnd end = modem::RunModemPath(link, imagePath, imageLoaded, *m_modemEvents);
    m_modemRunner->ToDialog([this, end] { OnModemPathEnd(end); });
  });
}

void MainDialogController::OnModemPathEnd(const modem::ModemPathEnd& end) {
  if (end.outcome == modem::ModemPathOutcome::Failed) m_modemLog->Log("modem upgrade failed: " + end.why + "\n", platform::kColourError, platform::LOG_PLAIN);
  if (end.outcome == modem::ModemPathOutcome::Stopped || m_state == DialogState::Exiting) return;
  m_started = false;
  if (end.outcome == modem::ModemPathOutcome::Failed) {
    m_busy = false;
    if (end.box) {
      ShowTextBox(end.text, BoxIcon::Warning);
    } else {
      m_view.SetStatusText(res::LoadText(end.text));
    }
    EndModemAttempt(msg::AttemptOutcome::Failed, end.text);
    return;
  }
  m_state = DialogState::Completion;
  if (!m_view.AskUpgradeAnother(0)) {
    m_window.Post(platform::WM_CLOSE);
  } else {
    m_nextPhone = 1;
    m_busy = false;
  }
  EndModemAttempt(msg::AttemptOutcome::Completed, TextId::None);
}

void MainDialogController::EndModemAttempt(msg::AttemptOutcome outcome, TextId text) {
  if (m_state == DialogState::Upgrading || m_state == DialogState::Searching) m_state = DialogState::Idle;
  if (m_state == DialogState::Completion && outcome == msg::AttemptOutcome::Completed && m_nextPhone != 0) {
    m_state = DialogState::Idle;
  }
  m_view.AttemptEnded({outcome, text});
}

}  // namespace ui
