#pragma once
// The main window: the skinned 650 x 450 window with START, OPEN and EXIT, the path field,
// the progress bar and the status line. It shows what the dialog's controller asks for
// (ui::DialogView) and hands every user action to the controller; it decides nothing.
// It also owns the dialog's side of the upgrade, one session (the controller, its message
// loop, pumped from the wx event loop, and the engine's upgrade thread).
#include <wx/bmpbndl.h>
#include <wx/frame.h>

#include <functional>
#include <memory>

#include "log_view.h"
#include "log_window_bridge.h"
#include "message_pump.h"
#include "platform/profile.h"
#include "platform/registry_provider.h"
#include "ui/dialog_view.h"
#include "ui/handset_verification.h"
#include "ui/main_dialog_controller.h"
#include "ui/upgrade_session.h"

class ProgressBar;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

namespace app {

class PictureButton;

class MainWindow : public wxFrame, public ui::DialogView {
 public:
  struct Services {
    std::shared_ptr<platform::Profile> profile;
    std::shared_ptr<platform::RegistryProvider> registry;
    // Opens a web address in the user's browser.
    std::function<bool(const wxString& address)> openAddress;
    protocol::TransferOptions transfer;  // as the settings chose
    bool verifyAfterUpgrade = false;     // as the settings chose: the check after each upgrade
  };

  explicit MainWindow(Services services);
  ~MainWindow() override;

  // Starts the upgrade thread and runs the dialog's start-up (the battery warning among
  // it); call once the window is shown.
  void Start();
  // A firmware file named at start: taken as OPEN would take it once the worker is ready
  // and the start-up is done.
  void OpenAtStart(const std::string& path);
  // A firmware file a second start of the program handed over: taken as a drop once the
  // start-up is done (the controller refuses it during an upgrade).
  void OpenFromSecondStart(const std::string& path);
  // Brings the window to the front, restored (a second start of the program asks for it).
  void BringToFront();

  ui::MainDialogController& Controller() { return session_->Controller(); }
  // The upgrade worker's window: empty before the worker is ready, dead after it has ended.
  platform::WindowHandle WorkerWindow() const { return session_->WorkerWindow(); }
  // The worker has reported ready: OPEN and START reach it from now on.
  bool WorkerIsReady() const { return workerReady_; }
  // The click area of the maker's logo, in client pixels.
  wxRect LogoArea() const { return logoArea_; }
  PictureButton* Button(int id) const;
  // The worker's log window (hidden until development mode shows it).
  LogView& Log() const { return *logView_; }

  // ui::DialogView
  void EnableControl(ui::Control control, bool enable) override;
  void ShowControl(ui::Control control, bool show) override;
  void SetCheck(ui::Control control, bool checked) override;
  bool IsChecked(ui::Control control) const override;
  std::string PathText() const override;
  void SetPathText(const std::string& path) override;
  void SetCaption(const std::string& caption) override;
  void SetStatusText(const std::string& text) override;
  void SetProgressRange(int lower, int upper, bool wide) override;
  void SetProgressPos(int position) override;
  void SetProgressColour(std::uint32_t colour) override;
  void SetTransferProgress(const msg::TransferProgress& figures) override;
  void SetDetailLine(const std::string& line) override;
  void ShowBox(const ui::MessageBox& box) override;
  bool AskYesNo(const ui::MessageBox& box) override;
  bool ConfirmOkCancel(const ui::MessageBox& box) override;
  bool AskUpgradeAnother(res::TextId completion) override;
  bool ChooseFirmwareFile(const std::string& initialPath, std::string& chosenPath) override;
  bool RunPortSetup(msg::PortChoice& choice) override;
  void ShowAbout() override;
  void WorkerReady() override;
  void EndDialog() override;

 private:
  void CreateControls();
  void OpenStartFileWhenReady();
  void BindKeys();

  void OnPaintBackground(wxPaintEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnButton(wxCommandEvent& event);
  void OnMenuCommand(wxCommandEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);

  Services services_;
  wxBitmapBundle background_;
  wxPanel* client_ = nullptr;
  wxTextCtrl* pathField_ = nullptr;
  ProgressBar* progress_ = nullptr;
  wxStaticText* statusLine_ = nullptr;
  wxStaticText* transferLine_ = nullptr;
  wxRect logoArea_;
  bool logoPressed_ = false;
  int progressLower_ = 0;
  bool ended_ = false;
  bool workerReady_ = false;
  bool startUpDone_ = false;
  std::string startFile_;

  // The check after each upgrade (null without it), and the worker's reports it reads.
  std::shared_ptr<AttemptReportBox> reports_;
  std::unique_ptr<ui::HandsetVerification> verification_;
  std::unique_ptr<ui::UpgradeSession> session_;
  LogView* logView_ = nullptr;  // a child window: destroyed with this one
  std::shared_ptr<LogWindowBridge> logBridge_;
  std::unique_ptr<MessagePump> pump_;
};

}  // namespace app
