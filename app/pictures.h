#pragma once
// The window's pictures and the application icon, from the pictures compiled into the
// program.
#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

#include <string>

namespace app {

// The picture `name` (e.g. "background", "start_up") with its "@2x" form for HiDPI screens
// when there is one; an empty bundle when the program holds no such picture.
wxBitmapBundle Picture(const std::string& name);

// The application icon in every size the program holds ("icon_16" ... "icon_256").
wxIconBundle ApplicationIcons();

}  // namespace app
