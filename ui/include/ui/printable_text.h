#pragma once
// Text from outside (the handset's replies, file names, process names, the device view) as it
// may be written to a terminal or a log: control characters other than line ends would drive
// the terminal, so they are shown as escapes.
#include <string>
#include <string_view>

namespace ui {

// As "\xHH", byte by byte: bytes below 0x20 other than '\r' and '\n'; 0x7F; the C1 controls
// U+0080 to U+009F in UTF-8 (C2 80 to C2 9F); and the bytes 0x80 to 0x9F that are not part
// of a well-formed UTF-8 sequence. Everything else, well-formed UTF-8 such as "é" included,
// unchanged.
std::string Printable(std::string_view text);

}  // namespace ui
