#include "log_view.h"

#include <wx/menu.h>
#include <wx/textctrl.h>

#include <chrono>

#include "colour_ref.h"
#include "ui/log_line.h"

namespace app {
namespace {

const wxPoint kPlace{0, 200};
const wxSize kSize{400, 700};

// A received line may hold bytes that are not UTF-8: they are shown one character a byte
// rather than dropping the line.
wxString LineText(const std::string& line) {
  wxString text = wxString::FromUTF8(line);
  if (text.empty() && !line.empty()) text = wxString::From8BitData(line.data(), line.size());
  return text;
}

}  // namespace

LogView::LogView(wxWindow* parent, std::function<void()> requestHide, std::size_t maxLines, std::size_t trimBlock)
    : wxFrame(parent, wxID_ANY, "Dialog", kPlace, kSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxSTAY_ON_TOP),
      requestHide_(std::move(requestHide)),
      cap_(maxLines, trimBlock) {
  auto* bar = new wxMenuBar;
  bar->Append(MakeMenu(), "Menu");
  SetMenuBar(bar);

  text_ = new wxTextCtrl(this, 1002, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                         wxTE_RICH2 | wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP | wxTE_NOHIDESEL);
  text_->SetFont(wxFontInfo(8).Family(wxFONTFAMILY_TELETYPE));

  Bind(wxEVT_MENU, &LogView::OnMenu, this);
  Bind(wxEVT_CHAR_HOOK, &LogView::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &LogView::OnClose, this);
  // The right button opens this window's menu instead of the text view's own.
  text_->Bind(wxEVT_RIGHT_DOWN, [](wxMouseEvent&) {});
  text_->Bind(wxEVT_RIGHT_UP, &LogView::OnRightUp, this);
  Bind(wxEVT_RIGHT_UP, &LogView::OnRightUp, this);
}

wxMenu* LogView::MakeMenu() {
  auto* menu = new wxMenu;
  menu->Append(kClean, "&Clean");
  menu->Append(kExit, "&Exit");
  return menu;
}

void LogView::AddLine(const std::string& text, platform::COLORREF colour, int kind) {
  const wxString line = LineText(ui::FormatLogLine(text, kind, std::chrono::system_clock::now()));
  text_->SetDefaultStyle(wxTextAttr(FromColourRef(colour)));
  // The control's own count of what was added: it may store a line break differently.
  const long before = text_->GetLastPosition();
  text_->AppendText(line);
  const auto added = static_cast<std::size_t>(text_->GetLastPosition() - before);
  if (const std::size_t drop = cap_.Appended(added)) text_->Remove(0, static_cast<long>(drop));
}

void LogView::Clean() {
  text_->Clear();
  cap_.Cleared();
}

void LogView::OnMenu(wxCommandEvent& event) {
  switch (event.GetId()) {
    case kClean: Clean(); break;
    case kExit: requestHide_(); break;
    default: event.Skip(); break;
  }
}

void LogView::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
    requestHide_();
    return;
  }
  event.Skip();
}

void LogView::OnRightUp(wxMouseEvent&) {
  wxMenu* menu = MakeMenu();
  PopupMenu(menu);
  delete menu;
}

void LogView::OnClose(wxCloseEvent& event) {
  // The close box hides the window; the worker still counts it as shown.
  if (event.CanVeto()) {
    event.Veto();
    Hide();
    return;
  }
  event.Skip();
}

}  // namespace app
