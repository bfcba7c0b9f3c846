// The main window's look and its direct user actions: geometry, colours, the picture
// buttons' state pictures, dropped files, the logo's web address and the keys that do
// nothing.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/dnd.h>
#include "progress_bar.h"
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "firmware_file.h"
#include "gui_test_support.h"
#include "main_window_layout.h"
#include "picture_button.h"
#include "pictures.h"
#include "res/messages.h"

namespace test {
namespace {

using app::PictureButton;

// Each test gets a fresh temporary folder, a dialog script and a window whose settings path lies
// inside that folder; members are built in declaration order, so the folder and the script exist
// before the window is created.
class MainWindowTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Every dialog the window shows in a test passes through this lambda and is answered by
  // AnswerBoxes; tests later count what it recorded through Shown() and ShownOf().
  DialogScript script_{[](wxDialog&, const ShownDialog& shown) { return AnswerBoxes(shown); }};
  WindowUnderTest window_{dir_.Path() / "none.reg"};

  // Finds a control by id inside the window's first child window and returns null when no control
  // there has that id.
  wxWindow* Control(int id) const { return window_->GetChildren().front()->FindWindow(id); }
};

// Compares by red, green and blue only, so a screenshot and a picture match even if their alpha
// handling differs; the point must lie inside the image.
wxColour PixelAt(const wxImage& image, const wxPoint& point) {
  return wxColour(image.GetRed(point.x, point.y), image.GetGreen(point.x, point.y), image.GetBlue(point.x, point.y));
}

TEST_F(MainWindowTest, HasTheFixedGeometryCaptionAndIcon) {
  EXPECT_EQ(window_->GetClientSize(), wxSize(650, 450));
  EXPECT_EQ(window_->GetTitle(), "Velmora VZ-MINI Upgrader (v1.0)");
  EXPECT_FALSE(window_->HasFlag(wxRESIZE_BORDER));
  EXPECT_FALSE(window_->HasFlag(wxMAXIMIZE_BOX));
  EXPECT_TRUE(window_->HasFlag(wxMINIMIZE_BOX));
  // Equal minimum and maximum sizes hold the frame at one size.
  EXPECT_EQ(window_->GetMinSize(), window_->GetMaxSize());
  EXPECT_GE(window_->GetIcons().GetIconCount(), 3u);

  // Rectangles are in pixels relative to the controls' parent, as GetRect reports them; for
  // example, 1011 (START in the button test below) is 79 by 25 at (549, 365), the size the button
  // pictures are drawn at.
  const struct {
    int id;
    wxRect rect;
  } placed[] = {
      {1011, {549, 365, 79, 25}}, {1012, {550, 268, 79, 25}}, {1006, {223, 270, 322, 21}},
      {1007, {297, 326, 270, 10}}, {1013, {550, 415, 79, 25}}, {1010, {297, 305, 260, 17}},
  };
  // SCOPED_TRACE tags each failure with the control's id, and the ASSERT stops the test before a
  // null control is dereferenced.
  for (const auto& control : placed) {
    SCOPED_TRACE(control.id);
    ASSERT_NE(Control(control.id), nullptr);
    EXPECT_EQ(Control(control.id)->GetRect(), control.rect);
    EXPECT_TRUE(Control(control.id)->IsShown());
  }

  // The development controls stay hidden at their template places, and the logo's click
  // area covers the logo of the background picture, all with the template's base units.
  const struct {
    int id;
    wxRect pixels;
  } hidden[] = {{1014, {233, 33, 81, 32}}, {1017, {15, 128, 209, 26}}, {1020, {15, 153, 114, 26}}};
  // Only positions are compared for the hidden controls, not sizes.
  for (const auto& control : hidden) {
    SCOPED_TRACE(control.id);
    EXPECT_FALSE(Control(control.id)->IsShown());
    EXPECT_EQ(Control(control.id)->GetPosition(), control.pixels.GetPosition());
  }
  // The logo test below clicks both inside and outside this rectangle.
  EXPECT_EQ(window_->LogoArea(), wxRect(374, 18, 244, 58));
}

TEST_F(MainWindowTest, DrawsTheBackgroundAndTheStatusLineInItsColours) {
  // The trailing spaces keep the visible text at the left of the line, where the count below
  // looks, and leave the right end as bare grey.
  window_->SetStatusText("Upgrade is in progress                                       ");
  const wxImage shot = Screenshot(*window_, "ready");
  ASSERT_EQ(shot.GetSize(), wxSize(650, 450));

  // The background picture where no control covers it (the title area).
  const wxImage background = app::Picture("background").GetBitmap(wxSize(650, 450)).ConvertToImage();
  // Three sample points, compared exactly against the background picture scaled to the 650 by 450
  // client size.
  for (const wxPoint& point : {wxPoint(20, 20), wxPoint(400, 150), wxPoint(100, 430)}) {
    EXPECT_EQ(PixelAt(shot, point), PixelAt(background, point)) << point.x << "," << point.y;
  }

  // The status line: grey 0x616161 behind the text, the text itself light 0xE6E6E6.
  const wxRect status = app::layout::kStatusLine;
  // This point is two pixels in from the line's right edge at mid-height, where only the grey fill
  // shows.
  EXPECT_EQ(PixelAt(shot, wxPoint(status.GetRight() - 2, status.y + status.height / 2)), wxColour(97, 97, 97));
  // The count covers the first 120 columns of the status line; more than 20 exact 0xE6E6E6 pixels
  // shows text in that colour without depending on the font's shapes.
  int light = 0;
  for (int x = status.x; x < status.x + 120; ++x) {
    for (int y = status.y; y <= status.GetBottom(); ++y) {
      if (PixelAt(shot, wxPoint(x, y)) == wxColour(230, 230, 230)) ++light;
    }
  }
  EXPECT_GT(light, 20) << "no text drawn in the status colour";
}

// The button's picture for a state, as the program holds it.
wxImage PictureFor(const std::string& name, const char* state) {
  // The resource name is the button name and the state joined by an underscore, so "start" and
  // "focus" give "start_focus". It is scaled to the buttons' 79 by 25 so it can be compared pixel
  // for pixel.
  return app::Picture(name + "_" + state).GetBitmap(wxSize(79, 25)).ConvertToImage();
}

TEST_F(MainWindowTest, PictureButtonsShowTheirStatePictures) {
  const struct {
    int id;
    std::string name;
  } buttons[] = {{1011, "start"}, {1012, "open"}, {1013, "exit"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    PictureButton* button = window_->Button(b.id);
    ASSERT_NE(button, nullptr);
    // The label is the upper-cased name between "&" and "_", so "start" gives "&START_".
    EXPECT_EQ(button->GetLabel(), "&" + wxString(b.name).Upper() + "_");

    button->Enable(true);
    // Moving focus to another button leaves this one unfocused: START when testing EXIT, and EXIT
    // for the other two.
    window_->Button(b.id == 1013 ? 1011 : 1013)->SetFocus();
    // The queued focus events must reach the button before its state is read.
    PumpPending();
    EXPECT_EQ(button->CurrentState(), PictureButton::State::Up);
    EXPECT_TRUE(SamePixels(button->CurrentPicture().ConvertToImage(), PictureFor(b.name, "up")));

    button->SetFocus();
    PumpPending();
    EXPECT_EQ(button->CurrentState(), PictureButton::State::Focused);
    EXPECT_TRUE(SamePixels(button->CurrentPicture().ConvertToImage(), PictureFor(b.name, "focus")));

    // Held down with the mouse: the pressed picture, on the screen too.
    wxUIActionSimulator mouse;
    // The offset (40, 12) is near the middle of a 79 by 25 button.
    mouse.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(40, 12));
    PumpPending();
    mouse.MouseDown();
    PumpPending();
    EXPECT_EQ(button->CurrentState(), PictureButton::State::Down);
    const wxImage shot = Screenshot(*window_, "button_down_" + b.name);
    EXPECT_TRUE(SamePixels(shot.GetSubImage(button->GetRect()), PictureFor(b.name, "down")));
    // Released outside: no command.
    mouse.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(-30, -30));
    PumpPending();
    mouse.MouseUp();
    PumpPending();

    button->Enable(false);
    PumpPending();
    EXPECT_EQ(button->CurrentState(), PictureButton::State::Disabled);
    EXPECT_TRUE(SamePixels(button->CurrentPicture().ConvertToImage(), PictureFor(b.name, "disabled")));
    // The button is enabled again so the next loop pass and the final count start from a usable
    // window.
    button->Enable(true);
  }
  // Across all three buttons the only box is the battery warning; a release outside a button that
  // ran its command would add more.
  EXPECT_TRUE(script_.Shown().size() == 1) << "a release outside a button ran its command";
}

TEST_F(MainWindowTest, ADropOfThreeFilesKeepsTheFirst) {
  // The drop target is called directly instead of simulating a drag. The first of the three names
  // must reach both the window's path text and the controller's.
  auto* target = dynamic_cast<wxFileDropTarget*>(window_->GetChildren().front()->GetDropTarget());
  ASSERT_NE(target, nullptr);
  wxArrayString names;
  for (const char* name : {"/data/first.stf", "/data/second.bin", "/data/third.zip"}) names.Add(name);
  EXPECT_TRUE(target->OnDropFiles(10, 10, names));
  EXPECT_EQ(window_->PathText(), "/data/first.stf");
  EXPECT_EQ(window_->Controller().PathText(), "/data/first.stf");
}

TEST_F(MainWindowTest, TheLogoOpensTheMakersAddressFromTheSettings) {
  const wxRect logo = window_->LogoArea();
  window_.ClickAt(wxPoint(logo.x - 20, logo.y + 5));
  EXPECT_TRUE(window_.OpenedAddresses().empty());
  // For the rectangle (374, 18, 244, 58), the click lands at its centre, (496, 47).
  window_.ClickAt(logo.GetPosition() + wxSize(logo.width / 2, logo.height / 2));
  ASSERT_EQ(window_.OpenedAddresses().size(), 1u);
  EXPECT_EQ(window_.OpenedAddresses()[0], "https://example.com/vzmini");
}

TEST_F(MainWindowTest, ProgressPositionsOutsideTheRangeAreHeldAtItsEnds) {
  auto* progress = dynamic_cast<ProgressBar*>(Control(1007));
  ASSERT_NE(progress, nullptr);
  // A port search over 10923 candidates: its 16-bit upper end wraps to 1.
  window_->Controller().Handle().Send(msg::WM_USER_PROG_SETUP, 10923, msg::CHECK_COM_PORT_PART);
  // After the wrap, the range is 1.
  EXPECT_EQ(progress->GetRange(), 1);
  // The position travels in the last argument; 40 is above the range of 1 and is held at 1.
  window_->Controller().Handle().Send(msg::WM_USER_PROG_PROC, 0, 40);
  EXPECT_EQ(progress->GetValue(), 1);
  // A download of 40000 steps.
  window_->Controller().Handle().Send(msg::WM_USER_PROG_SETUP, 40000, msg::UPGRADE_PART);
  EXPECT_EQ(progress->GetRange(), 40000);
  // 39999 lies inside the range of 40000 and is kept unchanged.
  window_->Controller().Handle().Send(msg::WM_USER_PROG_PROC, 0, 39999);
  EXPECT_EQ(progress->GetValue(), 39999);
}

// The firmware path is passed at start. "Ready to Start" shows that the file was checked, and the
// only box allowed is the battery warning.
TEST(StartFileTest, AFileNamedAtStartIsCheckedOnceTheWorkerIsReady) {
  TempDir dir;
  const auto firmware = dir.Path() / "VZM_v2.15_test.stf";
  WriteFile(firmware, MakeImage(64 * 1024));
  DialogScript script([](wxDialog&, const ShownDialog& shown) { return AnswerBoxes(shown); });
  WindowUnderTest window(dir.Path() / "none.reg", firmware.string());
  auto* status = dynamic_cast<wxStaticText*>(window->GetChildren().front()->FindWindow(1010));
  EXPECT_TRUE(PumpUntil([&] { return status->GetLabelText() == "Ready to Start"; }));
  EXPECT_EQ(window->PathText(), firmware.string());
  EXPECT_EQ(script.Shown().size(), 1u) << "a box besides the battery warning: " << script.Shown().back().message;
}

TEST_F(MainWindowTest, ReturnAndEscapeDoNothingF1ShowsAbout) {
  // START has focus, so an unhandled Return would press it.
  window_->Button(1011)->SetFocus();
  PumpPending();
  wxUIActionSimulator keys;
  keys.Char(WXK_RETURN);
  keys.Char(WXK_ESCAPE);
  PumpPending();
  EXPECT_EQ(script_.Shown().size(), 1u) << "Return or Escape started something";  // the battery warning only
  EXPECT_TRUE(window_->IsShown());

  keys.Char(WXK_F1);
  // The result of PumpUntil is not asserted here; the size check below catches a missing About
  // box.
  PumpUntil([&] { return !script_.ShownOf("about").empty(); }, std::chrono::seconds(3));
  const auto about = script_.ShownOf("about");
  ASSERT_EQ(about.size(), 1u);
  // The expected caption ends with a space.
  EXPECT_EQ(about[0].caption, "About Velmora VZ-MINI Upgrader ");
}

}  // namespace
}  // namespace test
