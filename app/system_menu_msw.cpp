// The system menu's About item on Windows: appended below a separator with the id the
// system's own items leave free, and reported by WM_SYSCOMMAND, which wxWidgets hands to a
// registered handler before its own.
#include <windows.h>

#include "system_menu.h"

namespace app {
namespace {

// The low four bits of a WM_SYSCOMMAND id belong to the system.
constexpr UINT kAboutCommand = 0x0010;

// The one frame with the item, and what the item does.
struct AboutItem {
  wxWindowMSW* frame = nullptr;
  std::function<void()> about;
};

AboutItem& Item() {
  static AboutItem item;
  return item;
}

bool OnSysCommand(wxWindowMSW* window, WXUINT, WXWPARAM wParam, WXLPARAM) {
  const AboutItem& item = Item();
  if (window != item.frame || (wParam & 0xFFF0) != kAboutCommand || !item.about) return false;
  item.about();
  return true;
}

}  // namespace

void AddAboutToSystemMenu(wxFrame& frame, const wxString& label, std::function<void()> about) {
  HMENU menu = ::GetSystemMenu(static_cast<HWND>(frame.GetHWND()), FALSE);
  if (menu == nullptr) return;
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, kAboutCommand, label.wc_str());
  Item() = {&frame, std::move(about)};
  wxWindowMSW::MSWRegisterMessageHandler(WM_SYSCOMMAND, &OnSysCommand);
}

}  // namespace app
