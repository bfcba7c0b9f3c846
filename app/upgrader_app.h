#pragma once
// The application: reads the command line, keeps to one instance per user, opens the
// settings and the device source, and shows the main window. The program ends when the
// main window has closed.
#include <wx/app.h>

#include <memory>

#include "command_line.h"
#include "single_instance.h"

namespace app {

class UpgraderApp : public wxApp {
 public:
  bool Initialize(int& argc, wxChar** argv) override;
  bool OnInit() override;
  int OnRun() override;

 private:
  StartOptions options_;
  std::unique_ptr<SingleInstance> instance_;
  bool runWindow_ = false;  // false: the program had nothing to show and ends with exitCode_
  int exitCode_ = 0;
};

}  // namespace app
