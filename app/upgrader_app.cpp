/*
 * Starts the upgrader in three steps: Initialize reads the command line before wx opens the
 * display, OnInit settles the one-instance question and builds the main window, and OnRun runs the
 * event loop only when OnInit set runWindow_. A later start hands its request to the first and
 * returns from OnInit without a window, so OnRun returns exitCode_ at once.
 */
#include "upgrader_app.h"

#include <wx/msgout.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <cstdio>
#include <cstdlib>

#include "main_window.h"
#include "platform/clock.h"
#include "res/text_table.h"
#include "ui/front_end_setup.h"

namespace app {

bool UpgraderApp::Initialize(int& argc, wxChar** argv) {
  // The command line is read before the display is opened, so that --help and --version
  // work without one.
  wxMessageOutput::Set(new wxMessageOutputStderr(stdout));
  switch (ParseCommandLine(argc, argv, options_)) {
    case CommandLineResult::Run: break;
    case CommandLineResult::ExitSuccess: std::exit(EXIT_SUCCESS);
    case CommandLineResult::ExitUsage: std::exit(2);
  }
  return wxApp::Initialize(argc, argv);
}

bool UpgraderApp::OnInit() {
  SetAppDisplayName(wxString::FromUTF8(res::LoadText(res::TextId::ProgramName)));
  platform::Clock::SetTimeScale(options_.timeScale);

  instance_ = std::make_unique<SingleInstance>();
  std::string error;
  // False means another instance holds the lock; this start ends with code 1 only when the first
  // one does not answer or refuses the file.
  if (!instance_->Acquire(error)) {
    if (!instance_->AskFirst(options_.firmware)) {
      if (options_.firmware.empty()) {
        std::fputs("vzmini-upgrader: the upgrader already runs for this user but does not answer\n", stderr);
      } else {
        std::fprintf(stderr, "vzmini-upgrader: the upgrader already runs for this user but did not take %s\n",
                     options_.firmware.c_str());
      }
      exitCode_ = 1;
    }
    return true;
  }
  if (!error.empty()) std::fprintf(stderr, "vzmini-upgrader: running without the one-instance guard: %s\n", error.c_str());

  auto [profile, registry, transfer, verify] = ui::OpenFrontEndSetup("vzmini-upgrader", options_.registryFile);
  MainWindow::Services services{
      profile,
      registry,
      [](const wxString& address) { return wxLaunchDefaultBrowser(address); },
      transfer,
      verify,
  };
  auto* window = new MainWindow(std::move(services));
  window->Centre();
  window->Show();
  // The weak reference lets both handlers ignore requests that arrive after the window is gone.
  wxWeakRef<MainWindow> shown(window);
  instance_->Serve(
      [shown] {
        if (shown) shown->BringToFront();
      },
      [shown](const std::string& path) {
        if (shown) shown->OpenFromSecondStart(path);
      });
  if (!options_.firmware.empty()) window->OpenAtStart(options_.firmware);
  // Start runs only once the event loop is under way, after OnInit has returned.
  window->CallAfter([window] { window->Start(); });
  runWindow_ = true;
  return true;
}

int UpgraderApp::OnRun() {
  if (!runWindow_) return exitCode_;
  return wxApp::OnRun();
}

}  // namespace app
