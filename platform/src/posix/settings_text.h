#pragma once
// The settings file's text as the settings store hands it to wxWidgets' file reader: only
// lines that reader takes without a word. The file is the program's own, but it may have
// been edited by hand, cut short or damaged, and the reader answers a line it cannot take
// with an assertion (a debug alert in the desktop program), a logged error (an error box
// there) or, for a name marked '!', by refusing every later write of that entry.
#include <string>
#include <string_view>

namespace platform {

struct KeptSettings {
  std::string text;  // "[SECTION]" and "NAME=value" lines, each ended by a line feed
  int dropped = 0;   // lines left out, blank lines and comments not counted
};

// Keeps, in their sections, the entries NAME=value whose name is letters, digits, '_' and
// '-' (blanks around it allowed) and whose value is UTF-8 without control characters
// (a tab allowed) in the reader's escaping: no backslash at its end, and in a value that
// begins with a quote no unescaped quote before the last character. Sections are "[NAME]" lines with such a name. Entries before the first
// section belong to none. Each section is written once, in the order of its first line, with
// each of its names once (names and sections compare without letter case; the last value
// of a name counts). Blank lines and comments (';' or '#') are left out; so is anything
// else, counted in `dropped`. A UTF-8 byte-order mark at the start is skipped.
KeptSettings KeepReadableSettings(std::string_view file);

}  // namespace platform
