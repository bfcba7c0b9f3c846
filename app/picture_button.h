#pragma once
// A push button that shows one of four pictures for its state (up, pressed, focused,
// disabled) and nothing else, as the main window's START, OPEN and EXIT. It is sized to its
// up picture and sends wxEVT_BUTTON like a wxButton: on a click, or Space while focused.
#include <wx/bmpbndl.h>
#include <wx/control.h>

namespace app {

class PictureButton : public wxControl {
 public:
  enum class State { Up, Down, Focused, Disabled };

  struct Pictures {
    wxBitmapBundle up, down, focused, disabled;
  };

  // `label` names the button for accessibility and carries its mnemonic ("&START_");
  // the window binds the mnemonic key itself.
  PictureButton(wxWindow* parent, wxWindowID id, const wxString& label, Pictures pictures, const wxPoint& position);

  State CurrentState() const;
  // The picture the button shows now.
  wxBitmap CurrentPicture() const;
  // Sends the button's command, as a click does; nothing when disabled.
  void Click();

  bool Enable(bool enable = true) override;

 protected:
  wxSize DoGetBestSize() const override;
  // Also when a parent is enabled or disabled (a modal box disables the window on Windows):
  // the picture follows.
  void DoEnable(bool enable) override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnFocusChange(wxFocusEvent& event);

  Pictures pictures_;
  bool mouseDown_ = false;  // the left button went down on the button and is held
  bool pointerInside_ = false;
  bool spaceDown_ = false;
};

}  // namespace app
