/*
 * Builds the About box: an icon beside a column holding the version line and the rights line, with
 * an OK button below that is both the default and the Escape button. All three texts come from the
 * text table, decoded from UTF-8. Caption runs in the base initializer, before the dialog exists,
 * so it and the other texts need no instance.
 */
#include "about_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "pictures.h"
#include "res/text_table.h"

namespace app {
namespace {

wxString Text(res::TextId text) { return wxString::FromUTF8(res::LoadText(text)); }

}  // namespace

wxString AboutDialog::VersionText() {
  // With the program name "X" this gives "X Version (v1.0) ".
  return Text(res::TextId::ProgramName) + " " + wxString::Format("Version %s", "(v1.0)") + " ";
}

wxString AboutDialog::RightsText() { return Text(res::TextId::Copyright); }

wxString AboutDialog::Caption() { return "About " + Text(res::TextId::ProgramName) + " "; }

AboutDialog::AboutDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Caption(), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  auto* icon = new wxStaticBitmap(this, wxID_ANY, Picture("icon_32"));
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(new wxStaticText(this, wxID_ANY, VersionText(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE),
             wxSizerFlags().Border(wxBOTTOM, FromDIP(10)));
  auto* rights = new wxStaticText(this, wxID_ANY, wxEmptyString);
  // SetLabelText takes the text literally, so an ampersand in the rights line is shown rather than
  // read as a mnemonic.
  rights->SetLabelText(RightsText());
  texts->Add(rights);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(icon, wxSizerFlags().Top().Border(wxRIGHT, FromDIP(16)));
  row->Add(texts, wxSizerFlags(1).Expand());

  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(row, wxSizerFlags(1).Expand().Border(wxALL, FromDIP(16)));
  all->Add(ok, wxSizerFlags().Right().Border(wxRIGHT | wxBOTTOM, FromDIP(12)));
  // The dialog is sized to the sizers' minimum.
  SetSizerAndFit(all);
  // Escape ends the dialog as OK does.
  SetEscapeId(wxID_OK);
  CentreOnParent();
}

}  // namespace app
