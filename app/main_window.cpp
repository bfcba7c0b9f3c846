#include "main_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <iterator>

#include "about_dialog.h"
#include "colour_ref.h"
#include "main_window_layout.h"
#include "message_boxes.h"
#include "pictures.h"
#include "port_setup_dialog.h"
#include "progress_bar.h"
#include "link/port_discovery.h"
#include "picture_button.h"
#include "res/text_table.h"
#include "system_menu.h"
#include "ui/transfer_progress_text.h"
#include "upgrade_another_dialog.h"

namespace app {
namespace {

// Where the maker's web address is kept, and the address used until it is set.
constexpr const char kWebSection[] = "WEBSITE";
constexpr const char kWebAddressEntry[] = "ADDRESS";
constexpr const char kDefaultWebAddress[] = "https://example.com/vzmini";

// Menu command of the About item (the right-click menu and F1).
constexpr int kAboutItem = wxID_ABOUT;

// The window's keys: the buttons' mnemonics and the development keys. Windows carries an
// accelerator's command in 16 bits that wxWidgets reads as signed, so the development
// commands (32772 and up) would arrive negative: each key has a menu id of its own, in
// range, mapped back to its command when it arrives.
struct KeyCommand {
  int flags;
  int key;
  int command;
};
constexpr KeyCommand kKeyCommands[] = {
    {wxACCEL_ALT, 'S', ui::command::kStart},         {wxACCEL_ALT, 'O', ui::command::kOpen},
    {wxACCEL_ALT, 'E', ui::command::kExit},          {wxACCEL_CTRL, 'K', ui::command::kKeyStep1},
    {wxACCEL_CTRL, 'W', ui::command::kKeyStep2},     {wxACCEL_CTRL, 'B', ui::command::kKeyStep3},
    {wxACCEL_CTRL, 'Y', ui::command::kKeyStep4},     {wxACCEL_CTRL, 'T', ui::command::kToggleDump},
    {wxACCEL_CTRL, 'D', ui::command::kToggleLogWindow},
};
constexpr int kFirstKeyItem = wxID_HIGHEST + 1;
constexpr int kKeyItemCount = static_cast<int>(std::size(kKeyCommands));

// The command a menu id stands for: a key's command, or the id itself.
int CommandOf(int id) {
  return id >= kFirstKeyItem && id < kFirstKeyItem + kKeyItemCount ? kKeyCommands[id - kFirstKeyItem].command : id;
}

wxString AboutLabel() { return "About " + wxString::FromUTF8(res::LoadText(res::TextId::ProgramName)); }

PictureButton::Pictures ButtonPictures(const std::string& name) {
  return {Picture(name + "_up"), Picture(name + "_down"), Picture(name + "_focus"), Picture(name + "_disabled")};
}

// Files dropped on the window go to the controller, in the order of the drop.
class FileDrop : public wxFileDropTarget {
 public:
  explicit FileDrop(ui::MainDialogController& controller) : controller_(controller) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    std::vector<std::string> paths;
    for (const wxString& name : names) paths.push_back(name.utf8_string());
    controller_.OnDropFiles(paths);
    return true;
  }

 private:
  ui::MainDialogController& controller_;
};

// The status texts end in blanks that overwrite a longer text on the original platform; a
// label replaces its text whole, so the blanks are not drawn.
wxString WithoutTrailingBlanks(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return wxString::FromUTF8(end == std::string::npos ? std::string() : text.substr(0, end + 1));
}

}  // namespace

MainWindow::MainWindow(Services services)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(res::LoadText(res::TextId::ApplicationTitle)), wxDefaultPosition,
              wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      services_(std::move(services)),
      background_(Picture("background")) {
  SetIcons(ApplicationIcons());
  SetFont(wxFontInfo(layout::kTemplateFontPoints).Family(wxFONTFAMILY_SWISS));
  SetBackgroundColour(*wxBLACK);

  if (services_.verifyAfterUpgrade) reports_ = std::make_shared<AttemptReportBox>();
  session_ = std::make_unique<ui::UpgradeSession>(
      *this, ui::UpgradeSession::Services{services_.profile, services_.registry, reports_, services_.transfer});
  CreateControls();
  // Escape and "&Exit" in the log window are the same request to the worker as Ctrl+D.
  logView_ = new LogView(this, [this] { Controller().OnLogWindowHideRequest(); });
  logBridge_ = std::make_shared<LogWindowBridge>(session_->Loop(), *logView_);
  if (reports_) {
    verification_ = std::make_unique<ui::HandsetVerification>(ui::HandsetVerification::Services{
        logBridge_, services_.profile, services_.registry, services_.transfer, reports_});
    Controller().CheckAfterUpgrade(verification_.get());
  }

  BindKeys();
#ifdef __WXMSW__
  AddAboutToSystemMenu(*this, AboutLabel(), [this] { Controller().OnSysCommand(ui::command::kSysAbout); });
#endif
  SetClientSize(layout::kClientSize);
  SetSizeHints(GetSize(), GetSize());
  Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnClose, this);
  pump_ = std::make_unique<MessagePump>(session_->Loop(), *this);
}

MainWindow::~MainWindow() {
  pump_.reset();
  // The log window's window on the loop goes with the dialog's, before the session closes
  // the upgrade thread.
  logBridge_->Detach();
  session_.reset();
}

void MainWindow::CreateControls() {
  client_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, layout::kClientSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
  client_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  client_->Bind(wxEVT_PAINT, &MainWindow::OnPaintBackground, this);
  client_->Bind(wxEVT_LEFT_DOWN, &MainWindow::OnLeftDown, this);
  client_->Bind(wxEVT_LEFT_UP, &MainWindow::OnLeftUp, this);
  client_->Bind(wxEVT_MOTION, &MainWindow::OnMotion, this);
  client_->Bind(wxEVT_CONTEXT_MENU, &MainWindow::OnContextMenu, this);

  // Tab order: Port Setup, START, OPEN, the path field, the two development boxes, EXIT.
  auto* portSetup = new wxButton(client_, ui::command::kPortSetup, "Port Setup");
  portSetup->SetSize(layout::TemplateToPixels(layout::kPortSetupUnits));
  new PictureButton(client_, ui::command::kStart, "&START_", ButtonPictures("start"), layout::kStart);
  new PictureButton(client_, ui::command::kOpen, "&OPEN_", ButtonPictures("open"), layout::kOpen);
  pathField_ = new wxTextCtrl(client_, static_cast<int>(ui::Control::Path), wxEmptyString,
                              layout::kPathField.GetPosition(), layout::kPathField.GetSize(), wxBORDER_SIMPLE);
  auto* forced = new wxCheckBox(client_, static_cast<int>(ui::Control::ForcedBootloader),
                                "Forced Bootloader upgrade enable");
  forced->SetSize(layout::TemplateToPixels(layout::kForcedBootloaderUnits));
  auto* downgrade = new wxCheckBox(client_, static_cast<int>(ui::Control::Downgrade), "Downgrade enable");
  downgrade->SetSize(layout::TemplateToPixels(layout::kDowngradeUnits));
  for (wxCheckBox* box : {forced, downgrade}) {
    // Light labels on the dark picture, as wide as their text needs in this font.
    box->SetForegroundColour(wxColour(0xE6, 0xE6, 0xE6));
    box->SetSize(wxSize(std::max(box->GetSize().x, box->GetBestSize().x), box->GetSize().y));
  }
  new PictureButton(client_, ui::command::kExit, "&EXIT_", ButtonPictures("exit"), layout::kExit);
  for (wxWindow* hidden : {static_cast<wxWindow*>(portSetup), static_cast<wxWindow*>(forced),
                           static_cast<wxWindow*>(downgrade)}) {
    hidden->Hide();
  }

  progress_ = new ProgressBar(client_, 1007, layout::kProgressBar.GetPosition(), layout::kProgressBar.GetSize());
  statusLine_ = new wxStaticText(client_, 1010, wxEmptyString, layout::kStatusLine.GetPosition(),
                                 layout::kStatusLine.GetSize(), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  statusLine_->SetForegroundColour(layout::kStatusText);
  statusLine_->SetBackgroundColour(layout::kStatusBackground);
  transferLine_ = new wxStaticText(client_, layout::kTransferLineId, wxEmptyString, layout::kTransferLine.GetPosition(),
                                   layout::kTransferLine.GetSize(), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  transferLine_->SetForegroundColour(layout::kStatusText);
  transferLine_->SetBackgroundColour(layout::kStatusBackground);
  transferLine_->Hide();

  logoArea_ = layout::TemplateToPixels(layout::kLogoUnits);
  client_->Bind(wxEVT_BUTTON, &MainWindow::OnButton, this);
  client_->SetDropTarget(new FileDrop(Controller()));
  pathField_->SetDropTarget(new FileDrop(Controller()));
}

void MainWindow::BindKeys() {
  // The keys above and F1 for the About box. Return and Escape are bound to nothing: they do
  // nothing in this window.
  std::vector<wxAcceleratorEntry> entries;
  for (int i = 0; i < kKeyItemCount; ++i) {
    entries.emplace_back(kKeyCommands[i].flags, kKeyCommands[i].key, kFirstKeyItem + i);
  }
  entries.emplace_back(wxACCEL_NORMAL, WXK_F1, kAboutItem);
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
  Bind(wxEVT_MENU, &MainWindow::OnMenuCommand, this);
}

void MainWindow::Start() {
  startUpDone_ = session_->Start(logBridge_);
  OpenStartFileWhenReady();
}

void MainWindow::OpenAtStart(const std::string& path) {
  startFile_ = path;
  OpenStartFileWhenReady();
}

void MainWindow::OpenStartFileWhenReady() {
  if (startFile_.empty() || !workerReady_ || !startUpDone_) return;
  const std::string path = std::move(startFile_);
  startFile_.clear();
  Controller().OnDropFiles({path});
  Controller().ChooseFile(false);
}

void MainWindow::OpenFromSecondStart(const std::string& path) {
  if (!workerReady_ || !startUpDone_) {
    OpenAtStart(path);
    return;
  }
  Controller().OnFileFromSecondStart(path);
}

void MainWindow::BringToFront() {
  if (IsIconized()) Iconize(false);
  Show();
  Raise();
  RequestUserAttention();
}

PictureButton* MainWindow::Button(int id) const { return dynamic_cast<PictureButton*>(client_->FindWindow(id)); }

// ---- ui::DialogView ----

void MainWindow::EnableControl(ui::Control control, bool enable) {
  if (wxWindow* window = client_->FindWindow(static_cast<int>(control))) window->Enable(enable);
}

void MainWindow::ShowControl(ui::Control control, bool show) {
  if (wxWindow* window = client_->FindWindow(static_cast<int>(control))) window->Show(show);
}

void MainWindow::SetCheck(ui::Control control, bool checked) {
  if (auto* box = dynamic_cast<wxCheckBox*>(client_->FindWindow(static_cast<int>(control)))) box->SetValue(checked);
}

bool MainWindow::IsChecked(ui::Control control) const {
  auto* box = dynamic_cast<wxCheckBox*>(client_->FindWindow(static_cast<int>(control)));
  return box != nullptr && box->GetValue();
}

std::string MainWindow::PathText() const { return pathField_->GetValue().utf8_string(); }

void MainWindow::SetPathText(const std::string& path) {
  pathField_->ChangeValue(wxString::FromUTF8(path));
  pathField_->SetInsertionPointEnd();
}

void MainWindow::SetCaption(const std::string& caption) { SetTitle(wxString::FromUTF8(caption)); }

void MainWindow::SetStatusText(const std::string& text) { statusLine_->SetLabelText(WithoutTrailingBlanks(text)); }

void MainWindow::SetProgressRange(int lower, int upper, bool) {
  // The bar counts from 0 and holds any int range: the 16-bit or 32-bit form is only the
  // native control's concern.
  progressLower_ = lower;
  progress_->SetRange(std::max(upper - lower, 1));
}

void MainWindow::SetProgressPos(int position) {
  // As a native progress bar does, a position outside the range is held at its ends.
  progress_->SetValue(std::clamp(position - progressLower_, 0, progress_->GetRange()));
}

void MainWindow::SetProgressColour(std::uint32_t colour) {
  progress_->SetBarColour(FromColourRef(colour));
}

void MainWindow::SetTransferProgress(const msg::TransferProgress& figures) {
  SetDetailLine(ui::TransferProgressText(figures));
}

void MainWindow::SetDetailLine(const std::string& line) {
  transferLine_->SetLabelText(wxString::FromUTF8(line));
  // The line is cut to the bar's width: the whole of it on hovering.
  transferLine_->SetToolTip(wxString::FromUTF8(line));
  transferLine_->Show(!line.empty());
}

void MainWindow::ShowBox(const ui::MessageBox& box) { ShowMessageBox(this, box); }

bool MainWindow::AskYesNo(const ui::MessageBox& box) { return AskYesNoBox(this, box); }

bool MainWindow::ConfirmOkCancel(const ui::MessageBox& box) { return ConfirmOkCancelBox(this, box); }

bool MainWindow::AskUpgradeAnother(res::TextId) {
  UpgradeAnotherDialog dialog(this);
  return dialog.ShowModal() != wxID_CANCEL;
}

bool MainWindow::ChooseFirmwareFile(const std::string& initialPath, std::string& chosenPath) {
  return ChooseFirmwareFileDialog(this, initialPath, chosenPath);
}

bool MainWindow::RunPortSetup(msg::PortChoice& choice) {
  PortSetupDialog dialog(this, devlink::ListSerialPorts(*services_.registry, *logBridge_));
  if (dialog.ShowModal() != wxID_OK) return false;
  choice = dialog.Choice();
  return true;
}

void MainWindow::ShowAbout() {
  AboutDialog dialog(this);
  dialog.ShowModal();
}

void MainWindow::WorkerReady() {
  workerReady_ = true;
  OpenStartFileWhenReady();
}

void MainWindow::EndDialog() {
  if (ended_) return;
  ended_ = true;
  pump_->Stop();
  logBridge_->Detach();
  Destroy();
}

// ---- events ----

void MainWindow::OnPaintBackground(wxPaintEvent&) {
  // Composed off-screen and put on the screen in one copy, so nothing flickers.
  wxAutoBufferedPaintDC dc(client_);
  dc.SetBackground(*wxBLACK_BRUSH);
  dc.Clear();
  dc.DrawBitmap(background_.GetBitmapFor(client_), 0, 0);
}

void MainWindow::OnClose(wxCloseEvent& event) {
  // The close box and Alt+F4 are EXIT: the controller asks and closes the worker; the
  // window goes when the upgrade thread has ended.
  if (event.CanVeto() && !ended_) {
    event.Veto();
    Controller().OnSysCommand(ui::command::kSysClose);
    return;
  }
  EndDialog();
}

void MainWindow::OnButton(wxCommandEvent& event) {
  if (!Controller().OnCommand(event.GetId())) event.Skip();
}

void MainWindow::OnMenuCommand(wxCommandEvent& event) {
  const int id = CommandOf(event.GetId());
  if (id == kAboutItem) {
    Controller().OnSysCommand(ui::command::kSysAbout);
  } else if (PictureButton* button = Button(id)) {
    if (button->IsShown()) {
      button->SetFocus();
      button->Click();
    }
  } else if (!Controller().OnCommand(id)) {
    event.Skip();
  }
}

void MainWindow::OnContextMenu(wxContextMenuEvent&) {
  wxMenu menu;
  menu.Append(kAboutItem, AboutLabel());
  PopupMenu(&menu);
}

void MainWindow::OnLeftDown(wxMouseEvent& event) {
  logoPressed_ = logoArea_.Contains(event.GetPosition());
  event.Skip();
}

void MainWindow::OnLeftUp(wxMouseEvent& event) {
  const bool open = logoPressed_ && logoArea_.Contains(event.GetPosition());
  logoPressed_ = false;
  if (open) {
    const std::string address = services_.profile->GetString(kWebSection, kWebAddressEntry, kDefaultWebAddress);
    services_.openAddress(wxString::FromUTF8(address));
  }
  event.Skip();
}

void MainWindow::OnMotion(wxMouseEvent& event) {
  client_->SetCursor(logoArea_.Contains(event.GetPosition()) ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
  event.Skip();
}

}  // namespace app
