/*
 * Builds the port setup dialog at fixed template places given in dialog units and converted with
 * layout::TemplateToPixels, which uses the template font's base units rather than the desktop's.
 * The lists and their starting selections come from ui::MakePortSetupLists. The speed list and its
 * label are created but hidden, so Choice still reads the preset speed. Choice turns both
 * displayed strings back into a msg::PortChoice through ui::PortChoiceFromTexts.
 */
#include "port_setup_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "main_window_layout.h"
#include "ui/port_setup.h"

namespace app {
namespace {

// Dialog units of the dialog's template.
const wxSize kClientUnits{140, 60};
const wxRect kOkUnits{20, 39, 50, 14};
const wxRect kCancelUnits{73, 39, 50, 14};
const wxRect kPortListUnits{49, 11, 68, 12};
const wxRect kBaudListUnits{49, 31, 68, 12};
const wxRect kPortLabelUnits{11, 12, 16, 10};
const wxRect kBaudLabelUnits{11, 33, 21, 10};

wxArrayString ToArray(const std::vector<std::string>& entries) {
  wxArrayString array;
  for (const std::string& entry : entries) array.Add(wxString::FromUTF8(entry));
  return array;
}

}  // namespace

PortSetupDialog::PortSetupDialog(wxWindow* parent, const std::vector<std::string>& ports)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  using layout::TemplateToPixels;
  // Set before the children are made so that they inherit the template font.
  SetFont(wxFontInfo(layout::kTemplateFontPoints).Family(wxFONTFAMILY_SWISS));
  const ui::PortSetupLists lists = ui::MakePortSetupLists(ports, "", "");

  // Stock buttons: the desktop labels them in the user's language. Escape and the close box
  // end the dialog as Cancel does.
  auto* ok = new wxButton(this, wxID_OK);
  ok->SetSize(TemplateToPixels(kOkUnits));
  // The default button is the one Return presses.
  ok->SetDefault();
  auto* cancel = new wxButton(this, wxID_CANCEL);
  cancel->SetSize(TemplateToPixels(kCancelUnits));

  const wxRect portRect = TemplateToPixels(kPortListUnits);
  ports_ = new wxChoice(this, kPortList, portRect.GetPosition(), portRect.GetSize(), ToArray(lists.ports));
  // The selection is set only when there is at least one port; with none, GetStringSelection gives
  // an empty string.
  if (!lists.ports.empty()) ports_->SetSelection(static_cast<int>(lists.portSelection));
  const wxRect baudRect = TemplateToPixels(kBaudListUnits);
  bauds_ = new wxChoice(this, kBaudList, baudRect.GetPosition(), baudRect.GetSize(), ToArray(lists.bauds));
  bauds_->SetSelection(static_cast<int>(lists.baudSelection));
  bauds_->Hide();

  new wxStaticText(this, wxID_ANY, "Port", TemplateToPixels(kPortLabelUnits).GetPosition(),
                   TemplateToPixels(kPortLabelUnits).GetSize());
  auto* baudLabel = new wxStaticText(this, wxID_ANY, "Baud", TemplateToPixels(kBaudLabelUnits).GetPosition(),
                                     TemplateToPixels(kBaudLabelUnits).GetSize());
  baudLabel->Hide();

  // For example 140 units wide gives (140*12+4)/8 = 210 pixels and 60 units high gives
  // (60*26+8)/16 = 98 pixels.
  SetClientSize(layout::UnitsToPixelsX(kClientUnits.x), layout::UnitsToPixelsY(kClientUnits.y));
  // Centring comes after the size is set, so it uses the final size.
  CentreOnParent();
}

msg::PortChoice PortSetupDialog::Choice() const {
  return ui::PortChoiceFromTexts(ports_->GetStringSelection().utf8_string(), bauds_->GetStringSelection().utf8_string());
}

}  // namespace app
