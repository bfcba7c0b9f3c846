#pragma once
// The main window's progress bar, drawn by itself so that its bar can take the colour the
// dialog asks for (a native GTK bar keeps its theme's).
#include <wx/control.h>

class ProgressBar : public wxControl {
 public:
  ProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

  // As a native bar: positions count from 0 to the range, held at its ends.
  void SetRange(int range);
  int GetRange() const { return range_; }
  void SetValue(int value);
  int GetValue() const { return value_; }
  void SetBarColour(const wxColour& colour);
  wxColour GetBarColour() const { return bar_; }

  // A bar only shows: Tab passes it by (as a native bar) on every system.
  bool AcceptsFocus() const override { return false; }

 protected:
  wxSize DoGetBestSize() const override { return GetSize(); }

 private:
  void OnPaint(wxPaintEvent& event);

  int range_ = 100;
  int value_ = 0;
  wxColour bar_;
};
