#pragma once
// Where the main window's controls sit: client pixels for the skinned controls, dialog units
// of the window template for the development controls and the logo's click area.
#include <wx/colour.h>
#include <wx/gdicmn.h>

namespace app::layout {

inline const wxSize kClientSize{650, 450};

inline const wxPoint kStart{549, 365};
inline const wxPoint kOpen{550, 268};
inline const wxPoint kExit{550, 415};
inline const wxRect kPathField{223, 270, 322, 21};
inline const wxRect kProgressBar{297, 326, 270, 10};
inline const wxRect kStatusLine{297, 305, 260, 17};
// Ours: the transfer's figures, on a line of their own under the bar, with an id of its own.
inline const wxRect kTransferLine{297, 339, 270, 15};
inline constexpr int kTransferLineId = 1030;

// Dialog units of the window template.
inline const wxRect kPortSetupUnits{155, 20, 54, 20};
inline const wxRect kForcedBootloaderUnits{10, 79, 139, 16};
inline const wxRect kDowngradeUnits{10, 94, 76, 16};
inline const wxRect kLogoUnits{249, 11, 163, 36};

// The window template's font size.
inline constexpr int kTemplateFontPoints = 8;

// Dialog units to pixels with the template font's base units (6 x 13 pixels per 4 x 8
// units, rounded as the template's own conversion rounds). The background picture is drawn
// for exactly these places; the desktop's font would move them (an 8 pt DejaVu Sans has
// 7 pixel wide base units and puts the logo's click area past the window's edge).
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;
inline constexpr int UnitsToPixelsX(int units) { return (units * kBaseUnitX * 2 + 4) / 8; }
inline constexpr int UnitsToPixelsY(int units) { return (units * kBaseUnitY * 2 + 8) / 16; }
inline wxRect TemplateToPixels(const wxRect& units) {
  const int left = UnitsToPixelsX(units.x);
  const int top = UnitsToPixelsY(units.y);
  return wxRect(left, top, UnitsToPixelsX(units.x + units.width) - left, UnitsToPixelsY(units.y + units.height) - top);
}

// The status line's colours.
inline const wxColour kStatusText{230, 230, 230};       // 0xE6E6E6
inline const wxColour kStatusBackground{97, 97, 97};    // 0x616161

}  // namespace app::layout
