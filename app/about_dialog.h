#pragma once
// The About box: the program's name and version, the rights line and the icon.
#include <wx/dialog.h>

namespace app {

class AboutDialog : public wxDialog {
 public:
  explicit AboutDialog(wxWindow* parent);

  // The texts it shows, as built from the text table.
  static wxString VersionText();
  static wxString RightsText();
  static wxString Caption();
};

}  // namespace app
