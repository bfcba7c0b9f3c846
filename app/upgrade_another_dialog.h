#pragma once
// The question after a completed upgrade: upgrade another phone or exit. "&Upgrade" (also
// Return) ends it with wxID_OK; "Exit", Escape and the close box with wxID_CANCEL. Its
// caption is two blanks: a title bar without visible text.
#include <wx/dialog.h>

namespace app {

class UpgradeAnotherDialog : public wxDialog {
 public:
  explicit UpgradeAnotherDialog(wxWindow* parent);
};

}  // namespace app
