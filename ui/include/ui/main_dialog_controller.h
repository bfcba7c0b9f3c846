#pragma once
// The main dialog's behaviour without widgets: START, EXIT, the file choice, the handlers of
// every message the worker sends to the dialog, the next-phone flow and the development key
// sequence. It owns the dialog's message window (the worker's ownerDialog) on the dialog
// thread's loop and shows everything through a DialogView.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry_provider.h"
#include "platform/message_window.h"
#include "platform/profile.h"
#include "res/messages.h"
#include "ui/dialog_view.h"
#include "ui/modem_path_flow.h"
#include "ui/upgrade_check.h"
#include "ui/worker_access.h"

namespace ui {

// The dialog's messages to itself.
inline constexpr platform::UINT WM_USER_UPDATE_CONTROLS = 0x464;
inline constexpr platform::UINT WM_USER_UPDATE_MEMBERS = 0x465;
// Ours: the check after a completed upgrade has ended.
inline constexpr platform::UINT WM_USER_CHECK_END = 0x466;

// Commands of the buttons, the accelerators and the system menu.
namespace command {
inline constexpr int kStart = 1011;
inline constexpr int kOpen = 1012;
inline constexpr int kExit = 1013;
inline constexpr int kPortSetup = 1014;
inline constexpr int kKeyStep1 = 32772;  // Ctrl+K
inline constexpr int kKeyStep2 = 32773;  // Ctrl+W
inline constexpr int kKeyStep3 = 32774;  // Ctrl+B
inline constexpr int kKeyStep4 = 32775;  // Ctrl+Y
inline constexpr int kToggleLogWindow = 32777;  // Ctrl+D
inline constexpr int kToggleDump = 57603;       // Ctrl+T
inline constexpr unsigned kSysAbout = 16;
inline constexpr unsigned kSysClose = 0xF060;
}  // namespace command

// The dialog's timers.
inline constexpr platform::UINT kKeySequenceTimer = 1;
inline constexpr std::uint32_t kKeySequenceStepMs = 500;
inline constexpr platform::UINT kNextPhoneTimer = 100;
inline constexpr std::uint32_t kNextPhoneDelayMs = 500;

enum class DialogState { Starting, Idle, Searching, Upgrading, Completion, Exiting };

class MainDialogController : private ModemPathHost {
 public:
  MainDialogController(platform::MessageLoop& loop, DialogView& view, WorkerAccess& worker,
                       platform::Profile& profile);
  ~MainDialogController();
  MainDialogController(const MainDialogController&) = delete;
  MainDialogController& operator=(const MainDialogController&) = delete;

  // The dialog's window: where the worker sends and posts.
  platform::WindowHandle Handle() const { return m_window.Handle(); }

  // The system's modem devices, for the older handset that shows up as a USB modem; without
  // them every phone is upgraded through the worker.
  void UseModemDevices(std::shared_ptr<platform::RegistryProvider> registry);

  // The dialog's start-up behaviour; false when the user cancelled the battery warning
  // (the dialog then closes itself through the EXIT flow).
  bool OnInitDialog();

  // A button, accelerator or menu command; false for a command the dialog does not know.
  bool OnCommand(int id);
  // A system-menu command; false when the platform's default handling should run.
  bool OnSysCommand(unsigned id);
  // Files dropped on the dialog: the first one becomes the path.
  void OnDropFiles(const std::vector<std::string>& paths);
  // Ours: a file that a second start of the program handed over. Idle (or after a completed
  // upgrade), it is taken as a drop and checked as OPEN checks it; while a phone is searched
  // for or upgraded it is refused with "Upgrade is in progress"; while the dialog closes it is
  // ignored.
  void OnFileFromSecondStart(const std::string& path);
  // The log window's Escape or "&Exit": the worker hides it and clears its flag.
  void OnLogWindowHideRequest();

  // Choose a file (OPEN when `ask`, else the stored path again without a dialog): stores the
  // path in the worker and has it checked; "Ready to Start" when it passes. What the check
  // found (not ok, without a refusal, when the chooser was cancelled).
  msg::FileCheckResult ChooseFile(bool ask);
  void OnStart();
  // Ours: the upgrades started from now on stop at the rules' decision (the terminal front
  // end's --info); the handset is never switched to download mode then.
  void SetStopAtDecision(bool stop) { m_stopAtDecision = stop; }
  // Ours: after each upgrade completed by the worker, `check` (null: none) proves that the
  // handset came back running the image's versions, before the upgrade-another question. The
  // input controls stay disabled meanwhile; EXIT stops it. `check` outlives the controller.
  void CheckAfterUpgrade(UpgradeCheck* check) { m_check = check; }
  void OnExit();

  DialogState State() const { return m_state; }
  int Development() const { return m_development; }
  bool Busy() const { return m_busy; }
  bool NextPhone() const { return m_nextPhone != 0; }
  // The phone under way is the modem-mode handset (its path runs without the worker).
  bool ModemPhone() const { return m_modemCount != 0; }
  const std::string& PathText() const { return m_pathText; }

 private:
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

  // Handlers of the worker's messages
  void OnWorkerReady();
  void OnUpgradeEnd(const msg::UpgradeEnd& end);
  void OnAttemptEnd(const msg::AttemptEnd& end);
  void OnProgressSetup(const msg::ProgressSetup& setup);
  void OnButtonControl(const msg::ButtonControl& control);
  void OnStatusText(const msg::StatusText& status);
  void OnThreadEnd();
  void OnPortInfo(const msg::PortInfo& info);
  platform::LRESULT OnDeviceCount(int count);
  platform::LRESULT OnAskYesNo(const msg::AskYesNo& ask);
  void OnTimer(platform::UINT id);
  void AskUpgradeAnother(res::TextId completion);
  // "Upgrade another" was answered: the dialog is idle and the next phone starts with no
  // figures of the last one.
  void BeginNextPhone();
  // The check after a completion (upgrade_check_steps.cpp).
  void StartCheck(const msg::AttemptEnd& end);
  void OnCheckEnd();

  void StartWorkerPath();
  void OnNextPhoneTimer();
  void AfterModemSearch();

  // The modem-mode phone (modem_phone_steps.cpp)
  void PrepareModemPath();
  void StartModemPath();
  // Where every attempt ends: the worker's, and those no worker step ends (the modem path's,
  // one refused before START), which carry no number.
  void AttemptEnded(const msg::AttemptEnd& end);
  // The next phone's file was refused (its box is shown): no automatic START; OPEN and START
  // are there, and START searches again.
  void RefuseNextPhone(res::TextId refusal);
  void EnableStartOpen();
  void ModemsCounted(int count) override;
  void ModemPathPrepared(res::TextId refusal) override;
  void ModemStartAnnounced() override;
  void ModemFlashChangeBegins() override;
  void ModemPathEnded(const modem::ModemPathEnd& end) override;
  void ModemControlsChanged() override;
  void OnKeyStep(int step);
  void ToggleDevelopmentMode();
  // Has the worker store and check the path shown (on its own thread); its answer.
  msg::FileCheckResult CheckChosenFile();
  void PostToWorker(platform::UINT message, platform::WPARAM wParam = 0, platform::LPARAM lParam = 0);
  void CloseWorker();

  void EnableInputControls(bool enable);
  void UpdateControls();  // members -> controls
  void UpdateMembers();   // controls -> members
  void SetCaptionFromText(const std::string& text);
  void ShowTextBox(res::TextId text, BoxIcon icon);

  platform::MessageLoop& m_loop;
  DialogView& m_view;
  WorkerAccess& m_worker;
  platform::Profile& m_profile;

  bool m_started = false;
  int m_development = 0;
  std::array<bool, 3> m_keySteps{};
  bool m_busy = false;
  std::string m_pathText;
  bool m_stopAtDecision = false;
  int m_modemCount = 0;
  int m_nextPhone = 0;

  bool m_modemWorkerEndPending = false;  // the worker's own end of the device check is not ours

  // The check after a completion: it waits for the attempt's end, then runs; the completion's
  // question and the attempt's end are held until it has ended.
  enum class CheckStep { None, AwaitingAttemptEnd, Running };
  UpgradeCheck* m_check = nullptr;
  CheckStep m_checkStep = CheckStep::None;
  res::TextId m_completionText = res::TextId::None;
  std::optional<msg::AttemptEnd> m_heldAttemptEnd;

  DialogState m_state = DialogState::Starting;
  bool m_workerReady = false;
  bool m_closeWhenReady = false;

  platform::MessageWindow m_window;

  // Declared last: the modem link's thread ends before anything it reaches goes.
  std::unique_ptr<ModemPathFlow> m_modemFlow;
};

}  // namespace ui
