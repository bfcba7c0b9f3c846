/*
 * Shared helpers for the window tests, which run wx's event loop by hand from the test thread.
 * PumpUntil and PumpPending are called after each action, because nothing else handles the events
 * it queues. A DialogScript registers with wx's modal hook while it lives, so each modal dialog
 * shown meanwhile goes through Enter, which records it and returns the scripted result instead of
 * showing it. Screenshots copy a window's client area into a PNG file. WindowUnderTest builds a
 * main window with an in-memory profile over a registry file and holds it by a weak reference that
 * turns null once wx destroys it, which is what its destructor and ExitAndWait wait for.
 */
#include "gui_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <thread>

#include "about_dialog.h"
#include "picture_button.h"
#include "platform/profile.h"
#include "platform/registry_provider.h"
#include "upgrade_another_dialog.h"

namespace test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `done` is tested after each round of events, yielding and idle handling, and the limit only
// after a failed test, so `done` always gets at least one try and a zero limit gives exactly one
// round.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxTheApp->ProcessIdle();  // windows finish their updates in idle time
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    // The short sleep lets other threads, such as the worker, post their messages without this
    // loop spinning.
    std::this_thread::sleep_for(2ms);
  }
}

void PumpPending() {
  // Handling one round of events can queue more, so a fixed five rounds let the follow-up events
  // run too; nothing is tested here.
  for (int round = 0; round < 5; ++round) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxTheApp->ProcessIdle();
  }
}

// ---- DialogScript ----

DialogScript::DialogScript(Answer answer) : answer_(std::move(answer)) { Register(); }

DialogScript::~DialogScript() { Unregister(); }

// A result other than wxID_NONE keeps wx from showing the dialog and becomes what ShowModal
// returns.
int DialogScript::Enter(wxDialog* dialog) {
  ShownDialog shown;
  shown.caption = dialog->GetTitle().utf8_string();
  if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
    shown.kind = "message";
    shown.message = box->GetMessage().utf8_string();
    shown.style = box->GetMessageDialogStyle();
  } else if (dynamic_cast<app::UpgradeAnotherDialog*>(dialog) != nullptr) {
    shown.kind = "upgrade-another";
  } else if (dynamic_cast<app::AboutDialog*>(dialog) != nullptr) {
    shown.kind = "about";
  } else if (dynamic_cast<wxFileDialog*>(dialog) != nullptr) {
    shown.kind = "file";
  } else {
    shown.kind = wxString(dialog->GetClassInfo()->GetClassName()).utf8_string();
  }
  // The dialog is recorded before the answer is asked for, so it is listed even when the answer
  // fails the test.
  shown_.push_back(shown);
  const int result = answer_(*dialog, shown);
  EXPECT_NE(result, wxID_NONE) << "no answer for the dialog " << shown.kind << " \"" << shown.message << "\"";
  // wxID_NONE would make wx show the dialog for real and wait for a user; it is reported as a
  // failure and turned into Cancel.
  return result == wxID_NONE ? wxID_CANCEL : result;
}

std::vector<ShownDialog> DialogScript::ShownOf(const std::string& kind) const {
  std::vector<ShownDialog> of;
  for (const ShownDialog& shown : shown_) {
    if (shown.kind == kind) of.push_back(shown);
  }
  return of;
}

int AnswerBoxes(const ShownDialog& shown, int yesNoAnswer, int upgradeAnother) {
  if (shown.kind == "upgrade-another") return upgradeAnother;
  if (shown.kind == "about") return wxID_OK;
  // Kinds other than message boxes, "upgrade-another" and "about" (file dialogs, other classes)
  // get no answer here, so Enter flags them.
  if (shown.kind != "message") return wxID_NONE;
  if (shown.style & wxYES_NO) return yesNoAnswer;
  return wxID_OK;
}

// ---- pictures ----

wxImage Screenshot(wxWindow& window, const std::string& name) {
  return ScreenshotOfArea(*window.GetChildren().front(), name);
}

wxImage ScreenshotOfArea(wxWindow& client, const std::string& name) {
  client.Refresh();
  client.Update();
  // GTK puts what was drawn on the screen at its next frame: give it a few frames.
  const auto until = std::chrono::steady_clock::now() + 100ms;
  PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
  // Read from the client area's own window, not from the screen: without a window manager
  // the screen position wx reports is not always where the window is.
  const wxSize size = client.GetClientSize();
  // A 24-bit bitmap converts to an image with 3 bytes per pixel, the layout that SamePixels
  // compares.
  wxBitmap bitmap(size, 24);
  {
    // The block ends both device contexts before ConvertToImage, so the bitmap is no longer
    // selected into the memory one.
    wxClientDC drawn(&client);
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, size.x, size.y, &drawn, 0, 0);
  }
  wxImage image = bitmap.ConvertToImage();
  fs::create_directories(VZ_SCREENSHOT_DIR);
  image.SaveFile(wxString::FromUTF8(std::string(VZ_SCREENSHOT_DIR) + "/" + name + ".png"), wxBITMAP_TYPE_PNG);
  return image;
}

bool SamePixels(const wxImage& a, const wxImage& b) {
  if (a.GetSize() != b.GetSize()) return false;
  // A wxImage's data holds RGB with 3 bytes per pixel and no alpha, so a 400 x 700 area compares
  // 840000 bytes.
  const std::size_t bytes = static_cast<std::size_t>(a.GetWidth()) * a.GetHeight() * 3;
  return std::equal(a.GetData(), a.GetData() + bytes, b.GetData());
}

// ---- TempDir ----

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vzmini-gui-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX inside `pattern`, which then names the created folder; on
  // failure path_ keeps the unreplaced pattern.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

// ---- WindowUnderTest ----

WindowUnderTest::WindowUnderTest(const fs::path& registry, const std::string& startFile, bool verify) {
  app::MainWindow::Services services{
      std::make_shared<platform::MemoryProfile>(),
      std::make_shared<platform::RegFileProvider>(registry),
      [this](const wxString& address) {
        opened_.push_back(address.utf8_string());
        return true;
      },
      {},
      verify,
  };
  // wx owns and destroys the top-level window when it closes; window_ only observes it.
  auto* window = new app::MainWindow(std::move(services));
  window_ = window;
  window->Show();
  if (!startFile.empty()) window->OpenAtStart(startFile);
  PumpUntil([&] { return window->IsShownOnScreen(); });
  window->Start();
  // The `!window_` test ends the wait when the window is destroyed during start-up, rather than
  // calling into it.
  EXPECT_TRUE(PumpUntil([&] { return !window_ || window_->WorkerIsReady(); })) << "the worker did not report ready";
}

WindowUnderTest::~WindowUnderTest() {
  if (!window_) return;
  // While it lives, this script answers the exit question with Yes and "upgrade another" with
  // Cancel, so the close cannot stop on a dialog.
  DialogScript yesToAll([](wxDialog&, const ShownDialog& shown) { return AnswerBoxes(shown, wxID_YES, wxID_CANCEL); });
  window_->Close();
  if (!PumpUntil([&] { return !window_; })) {
    ADD_FAILURE() << "the window did not close";
    // After the timeout the window is destroyed by force, so it does not outlive the test.
    window_->Destroy();
    PumpPending();
  }
}

void WindowUnderTest::ClickAt(const wxPoint& client) {
  wxWindow& area = *window_->GetChildren().front();
  // The point is offset from the client area's origin on the screen, because the simulator moves
  // the real pointer.
  const wxPoint screen = area.GetScreenRect().GetPosition() + client;
  wxUIActionSimulator mouse;
  mouse.MouseMove(screen);
  // Pumping between the move and the click lets the window see the pointer over it before the
  // button goes down.
  PumpPending();
  mouse.MouseClick();
  PumpPending();
}

void WindowUnderTest::ClickButton(int id) {
  app::PictureButton* button = window_->Button(id);
  ASSERT_NE(button, nullptr);
  const wxRect rect = button->GetRect();
  ClickAt(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
}

bool WindowUnderTest::ExitAndWait() {
  ClickButton(ui::command::kExit);
  // False when the window still exists after PumpUntil's default limit of ten seconds.
  return PumpUntil([&] { return !window_; });
}

}  // namespace test
