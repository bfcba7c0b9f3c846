/*
 * Builds the after-upgrade question: one line of text above two centred buttons, laid out with
 * sizers whose borders scale with the display through FromDIP. Upgrade is the default button and
 * has the focus.
 */
#include "upgrade_another_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace app {

UpgradeAnotherDialog::UpgradeAnotherDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "  ", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  SetFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS));
  auto* upgrade = new wxButton(this, wxID_OK, "&Upgrade");
  auto* exit = new wxButton(this, wxID_CANCEL, "Exit");
  upgrade->SetDefault();
  upgrade->SetFocus();

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(upgrade, wxSizerFlags().Border(wxRIGHT, FromDIP(12)));
  buttons->Add(exit);
  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(new wxStaticText(this, wxID_ANY, "You can exit or upgrade another phone now."),
           wxSizerFlags().Border(wxALL, FromDIP(16)));
  all->Add(buttons, wxSizerFlags().Center().Border(wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(14)));
  // The dialog is fitted to its content first, so CentreOnParent below centres its final size.
  SetSizerAndFit(all);
  SetAffirmativeId(wxID_OK);
  SetEscapeId(wxID_CANCEL);
  CentreOnParent();
}

}  // namespace app
