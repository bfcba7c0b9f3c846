#pragma once
// The About item in the window's system menu, where the system puts it on Windows (the
// title bar's menu and Alt+Space). Other systems have no such menu: the right-click menu
// and F1 carry the item there.
#include <wx/frame.h>

#include <functional>

namespace app {

// Adds the item to `frame`'s system menu; `about` runs when it is chosen. Call once.
void AddAboutToSystemMenu(wxFrame& frame, const wxString& label, std::function<void()> about);

}  // namespace app
