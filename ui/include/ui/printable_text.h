#pragma once
// Text from outside (the handset's replies) as it may be written to a terminal or a log:
// control bytes other than line ends would drive the terminal, so they are shown as escapes.
#include <string>
#include <string_view>

namespace ui {

// Bytes below 0x20 other than '\r' and '\n', and 0x7F, as "\xHH"; everything else unchanged.
std::string Printable(std::string_view text);

}  // namespace ui
