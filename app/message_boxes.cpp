#include "message_boxes.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "res/text_table.h"

namespace app {
namespace {

long IconStyle(ui::BoxIcon icon) {
  switch (icon) {
    case ui::BoxIcon::Warning: return wxICON_WARNING;
    case ui::BoxIcon::Error: return wxICON_ERROR;
    case ui::BoxIcon::Information: break;
  }
  return wxICON_INFORMATION;
}

// A box without a caption of its own (the start-up warning) carries the program's name,
// so that the title bar never reads as an untitled window.
wxString Caption(const ui::MessageBox& box) {
  return wxString::FromUTF8(box.caption.empty() ? res::LoadText(res::TextId::ProgramName) : box.caption);
}

int RunBox(wxWindow* parent, const ui::MessageBox& box, long style) {
  wxMessageDialog dialog(parent, wxString::FromUTF8(box.text), Caption(box), style | wxSTAY_ON_TOP | wxCENTRE);
  return dialog.ShowModal();
}

}  // namespace

const char kFirmwareFileFilter[] =
    "Velmora VZ-MINI Software Binary (*.stf)|*.stf|Velmora VZ-MINI Software Binary (*.bin)|*.bin|"
    "Velmora VZ-MINI Software Package (*.zip)|*.zip";

void ShowMessageBox(wxWindow* parent, const ui::MessageBox& box) { RunBox(parent, box, wxOK | IconStyle(box.icon)); }

bool AskYesNoBox(wxWindow* parent, const ui::MessageBox& box) {
  return RunBox(parent, box, wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

bool ConfirmOkCancelBox(wxWindow* parent, const ui::MessageBox& box) {
  return RunBox(parent, box, wxOK | wxCANCEL | IconStyle(box.icon)) == wxID_OK;
}

bool ChooseFirmwareFileDialog(wxWindow* parent, const std::string& initialPath, std::string& chosenPath) {
  // The path field may hold a file or a folder: the dialog opens in the folder.
  const wxString initial = wxString::FromUTF8(initialPath);
  const wxString folder = wxFileName::DirExists(initial) ? initial : wxFileName(initial).GetPath();
  wxFileDialog dialog(parent, wxFileSelectorPromptStr, folder, wxEmptyString, kFirmwareFileFilter,
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return false;
  chosenPath = dialog.GetPath().utf8_string();
  return true;
}

}  // namespace app
