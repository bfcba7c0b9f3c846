#pragma once
// The port setup dialog: a developer picks the handset's serial port by hand. It lists
// the serial ports that exist now; the speed list stays hidden and so always gives its
// first entry.
#include <wx/dialog.h>

#include <string>
#include <vector>

#include "res/messages.h"

class wxChoice;

namespace app {

class PortSetupDialog : public wxDialog {
 public:
  static constexpr int kPortList = 1001;
  static constexpr int kBaudList = 1002;

  PortSetupDialog(wxWindow* parent, const std::vector<std::string>& ports);

  // The displayed entries of both lists, as OK hands them on.
  msg::PortChoice Choice() const;

 private:
  wxChoice* ports_ = nullptr;
  wxChoice* bauds_ = nullptr;
};

}  // namespace app
