#pragma once
// What the window tests share: pumping the event loop until something happens, answering
// modal dialogs through wx's modal-dialog hook, screenshots, and a main window on a
// registry file with its settings in memory.
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main_window.h"

namespace test {

// Handles wx events until `done` holds; false when `limit` passed first.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
// Handles the events queued now (a few rounds, so that follow-up events run too).
void PumpPending();

// One modal dialog as it was shown.
struct ShownDialog {
  std::string kind;     // "message", "upgrade-another", "about", "file" or the class name
  std::string caption;
  std::string message;  // message boxes: the text
  long style = 0;       // message boxes: wxOK, wxYES_NO, wxICON_... flags
};

// Answers every modal dialog without showing it: `answer` gets the dialog and what was
// seen of it and returns the dialog's result (wxID_OK, wxID_YES, ...).
class DialogScript : public wxModalDialogHook {
 public:
  using Answer = std::function<int(wxDialog& dialog, const ShownDialog& shown)>;
  explicit DialogScript(Answer answer);
  ~DialogScript() override;

  const std::vector<ShownDialog>& Shown() const { return shown_; }
  // The dialogs of one kind, in the order shown.
  std::vector<ShownDialog> ShownOf(const std::string& kind) const;
  void SetAnswer(Answer answer) { answer_ = std::move(answer); }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  Answer answer_;
  std::vector<ShownDialog> shown_;
};

// The usual answers: OK to the battery warning, the given ones to the rest.
int AnswerBoxes(const ShownDialog& shown, int yesNoAnswer = wxID_YES, int upgradeAnother = wxID_OK);

// The client area of `window` as it is on the screen, saved as `name`.png among the test
// artefacts in the build tree.
wxImage Screenshot(wxWindow& window, const std::string& name);
// The same for the client area of any window (a dialog).
wxImage ScreenshotOfArea(wxWindow& client, const std::string& name);
// The same pixels in two pictures of the same size.
bool SamePixels(const wxImage& a, const wxImage& b);

// A temporary folder removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A started main window on the devices of `registry` (an empty list when it does not
// exist), with settings in memory; its web addresses are recorded instead of opened.
class WindowUnderTest {
 public:
  // `startFile`: a firmware file named at start, as on the command line; `verify`: the
  // setting DOWNLOAD/VERIFY=1.
  explicit WindowUnderTest(const std::filesystem::path& registry, const std::string& startFile = {},
                           bool verify = false);
  ~WindowUnderTest();

  app::MainWindow* operator->() const { return window_.get(); }
  app::MainWindow& operator*() const { return *window_; }
  bool Gone() const { return !window_; }
  const std::vector<std::string>& OpenedAddresses() const { return opened_; }
  // Clicks the window's picture button `id` with the mouse.
  void ClickButton(int id);
  // Clicks at a client point of the window.
  void ClickAt(const wxPoint& client);
  // Presses EXIT and waits until the window has gone; the exit question, if any, is
  // answered by the script in force.
  bool ExitAndWait();

 private:
  wxWeakRef<app::MainWindow> window_;
  std::vector<std::string> opened_;
};

}  // namespace test
