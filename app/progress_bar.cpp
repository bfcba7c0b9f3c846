/*
 * Paints a framed light trough and fills it with bar_ in proportion to value_ over range_; bar_
 * starts as the system highlight colour. The setters keep range_ at least 1 and value_ between 0
 * and range_, which keeps the paint's division and fill width in bounds.
 */
#include "progress_bar.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "accessibility.h"

namespace {
const wxColour kTrough{0xF4, 0xF4, 0xF4};
const wxColour kFrame{0xA8, 0xA8, 0xA8};
}  // namespace

ProgressBar::ProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxControl(parent, id, position, size, wxBORDER_NONE), bar_(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &ProgressBar::OnPaint, this);
  app::ExposeToAssistiveTechnology(*this);
}

void ProgressBar::SetRange(int range) {
  // A range below 1 becomes 1 so painting never divides by zero, and the value is clamped again to
  // fit the new range.
  range_ = std::max(range, 1);
  value_ = std::clamp(value_, 0, range_);
  Refresh();
}

void ProgressBar::SetValue(int value) {
  value = std::clamp(value, 0, range_);
  // An unchanged value does not trigger a redraw.
  if (value == value_) return;
  value_ = value;
  Refresh();
}

void ProgressBar::SetBarColour(const wxColour& colour) {
  bar_ = colour;
  Refresh();
}

void ProgressBar::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetPen(wxPen(kFrame));
  dc.SetBrush(wxBrush(kTrough));
  dc.DrawRectangle(0, 0, size.x, size.y);
  const int inner = std::max(size.x - 2, 0);
  // For example a 270 pixel bar has 268 inner pixels, and 50 of 100 fills 268*50/100 = 134; the
  // long long product keeps inner*value from overflowing int with large ranges.
  const int filled = static_cast<int>(static_cast<long long>(inner) * value_ / range_);
  // A zero fill draws nothing, so only the empty trough shows.
  if (filled > 0) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(bar_));
    dc.DrawRectangle(1, 1, filled, std::max(size.y - 2, 0));
  }
}
