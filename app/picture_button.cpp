/*
 * Draws a button as one of four picture bundles chosen by its state, and turns mouse and Space
 * input into a wxEVT_BUTTON sent through Click. A mouse press captures the pointer and sets
 * mouseDown_, motion keeps pointerInside_ current so the pressed picture shows only over the
 * button, and a release inside clicks. Space works the same way through spaceDown_. Disabling the
 * button or losing focus clears the pressed state, so a press held across either gives no click.
 */
#include "picture_button.h"

#include <wx/dcbuffer.h>

#include "accessibility.h"

namespace app {

PictureButton::PictureButton(wxWindow* parent, wxWindowID id, const wxString& label, Pictures pictures,
                             const wxPoint& position)
    : pictures_(std::move(pictures)) {
  // The paint handler covers the whole control itself, so wx leaves the background unerased and
  // the buffered drawing does not flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, position, wxDefaultSize, wxBORDER_NONE);
  SetLabel(label);
  SetInitialSize(pictures_.up.GetDefaultSize());
  Bind(wxEVT_PAINT, &PictureButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &PictureButton::OnLeftDown, this);
  // A double click counts as a second press, so two quick clicks give two commands rather than
  // one.
  Bind(wxEVT_LEFT_DCLICK, &PictureButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &PictureButton::OnLeftUp, this);
  Bind(wxEVT_MOTION, &PictureButton::OnMotion, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &PictureButton::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &PictureButton::OnKeyDown, this);
  Bind(wxEVT_KEY_UP, &PictureButton::OnKeyUp, this);
  Bind(wxEVT_SET_FOCUS, &PictureButton::OnFocusChange, this);
  Bind(wxEVT_KILL_FOCUS, &PictureButton::OnFocusChange, this);
  ExposeToAssistiveTechnology(*this);
}

PictureButton::State PictureButton::CurrentState() const {
  // The order sets priority: a disabled button never shows Down, and a focused button held down
  // shows Down rather than Focused.
  if (!IsEnabled()) return State::Disabled;
  // A mouse press dragged off the button shows Up or Focused while mouseDown_ stays true; Space
  // shows Down wherever the pointer is.
  if ((mouseDown_ && pointerInside_) || spaceDown_) return State::Down;
  if (HasFocus()) return State::Focused;
  return State::Up;
}

wxBitmap PictureButton::CurrentPicture() const {
  switch (CurrentState()) {
    case State::Disabled: return pictures_.disabled.GetBitmapFor(this);
    case State::Down: return pictures_.down.GetBitmapFor(this);
    case State::Focused: return pictures_.focused.GetBitmapFor(this);
    case State::Up: break;
  }
  return pictures_.up.GetBitmapFor(this);
}

void PictureButton::Click() {
  if (!IsEnabled()) return;
  wxCommandEvent event(wxEVT_BUTTON, GetId());
  event.SetEventObject(this);
  ProcessWindowEvent(event);
}

bool PictureButton::Enable(bool enable) {
  // Dropping the pressed state and the capture here means a press held while the button is
  // disabled cannot end in a click once it is enabled again.
  if (!enable) {
    mouseDown_ = spaceDown_ = false;
    if (HasCapture()) ReleaseMouse();
  }
  const bool changed = wxControl::Enable(enable);
  Refresh();
  return changed;
}

void PictureButton::DoEnable(bool enable) {
  wxControl::DoEnable(enable);
  Refresh();
}

wxSize PictureButton::DoGetBestSize() const { return pictures_.up.GetDefaultSize(); }

void PictureButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxBitmap picture = CurrentPicture();
  // The picture is drawn at the control's logical size; the bundle picks the sharper one.
  dc.DrawBitmap(picture.IsOk() ? picture : wxBitmap(GetClientSize()), 0, 0);
}

void PictureButton::OnLeftDown(wxMouseEvent&) {
  if (!IsEnabled()) return;
  SetFocus();
  mouseDown_ = true;
  pointerInside_ = true;
  if (!HasCapture()) CaptureMouse();
  Refresh();
}

void PictureButton::OnLeftUp(wxMouseEvent& event) {
  if (!mouseDown_) return;
  mouseDown_ = false;
  if (HasCapture()) ReleaseMouse();
  // Only a release inside the client area clicks; Refresh comes first so the up picture is asked
  // for before the command handler runs.
  const bool inside = GetClientRect().Contains(event.GetPosition());
  Refresh();
  if (inside) Click();
}

void PictureButton::OnMotion(wxMouseEvent& event) {
  const bool inside = GetClientRect().Contains(event.GetPosition());
  // Only a crossing of the edge matters, and it redraws only during a mouse press, the one state
  // where pointerInside_ changes the picture.
  if (inside == pointerInside_) return;
  pointerInside_ = inside;
  if (mouseDown_) Refresh();
}

void PictureButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // Losing the capture to another window cancels the press without a click.
  mouseDown_ = false;
  Refresh();
}

void PictureButton::OnKeyDown(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers()) {
    // Auto-repeat sends key-downs while Space is held; the guard redraws only once.
    if (!spaceDown_) {
      spaceDown_ = true;
      Refresh();
    }
    return;
  }
  event.Skip();  // Tab moves on; Return and Escape do nothing here
}

void PictureButton::OnKeyUp(wxKeyEvent& event) {
  // A Space release with no matching press here, for example one pressed before focus arrived, is
  // passed on and does not click.
  if (event.GetKeyCode() != WXK_SPACE || !spaceDown_) {
    event.Skip();
    return;
  }
  spaceDown_ = false;
  Refresh();
  Click();
}

void PictureButton::OnFocusChange(wxFocusEvent& event) {
  // Losing focus with Space held cancels the press, so releasing Space elsewhere sends nothing.
  if (event.GetEventType() == wxEVT_KILL_FOCUS) spaceDown_ = false;
  Refresh();
  event.Skip();
}

}  // namespace app
