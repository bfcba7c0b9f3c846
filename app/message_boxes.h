#pragma once
// The main window's modal boxes, built from the controller's box descriptions.
#include <wx/window.h>

#include <string>

#include "ui/dialog_view.h"

namespace app {

// An OK box with the box's caption and icon, kept above other windows.
void ShowMessageBox(wxWindow* parent, const ui::MessageBox& box);
// Yes and No with the question icon; true for Yes.
bool AskYesNoBox(wxWindow* parent, const ui::MessageBox& box);
// OK and Cancel with the box's icon; true for OK.
bool ConfirmOkCancelBox(wxWindow* parent, const ui::MessageBox& box);

// The open-file dialog for firmware files, starting in the folder of `initialPath`; false
// when the user did not confirm a file.
bool ChooseFirmwareFileDialog(wxWindow* parent, const std::string& initialPath, std::string& chosenPath);

// The filter of the open-file dialog.
extern const char kFirmwareFileFilter[];

}  // namespace app
