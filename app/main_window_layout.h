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
inline const wxSize kButtonSize{79, 25};
inline const wxRect kPathField{223, 270, 322, 21};
inline const wxRect kProgressBar{297, 326, 270, 10};
inline const wxRect kStatusLine{297, 305, 260, 17};

// Dialog units, converted with the window's font.
inline const wxRect kPortSetupUnits{155, 20, 54, 20};
inline const wxRect kForcedBootloaderUnits{10, 79, 139, 16};
inline const wxRect kDowngradeUnits{10, 94, 76, 16};
inline const wxRect kLogoUnits{249, 11, 163, 36};

// The window template's font size, which the dialog units above refer to.
inline constexpr int kTemplateFontPoints = 8;

// The status line's colours.
inline const wxColour kStatusText{230, 230, 230};       // 0xE6E6E6
inline const wxColour kStatusBackground{97, 97, 97};    // 0x616161

}  // namespace app::layout
