#pragma once
// The engine's colours (0x00BBGGRR, as COLORREF holds them) as wxWidgets colours.
#include <wx/colour.h>

#include "platform/log_sink.h"

namespace app {

inline wxColour FromColourRef(platform::COLORREF colour) {
  return wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

}  // namespace app
