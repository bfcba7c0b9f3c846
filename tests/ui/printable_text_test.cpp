// The one rule for outside text on a terminal: no byte of it may be taken for a control.
#include <gtest/gtest.h>

#include <string>

#include "ui/printable_text.h"

namespace {

// Control bytes become \xHH escapes: C0 except CR and LF, DEL, and C1 both as raw bytes and as
// two-byte UTF-8. Well-formed UTF-8 and other bytes pass as they are. A stray continuation byte is
// escaped even after a cut sequence, while \xC3\x9B stays because it is U+00DB.
TEST(PrintableText, EscapesEveryControlAndKeepsWellFormedText) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"C0 and DEL", "\x1b[2J\t\x7f", "\\x1B[2J\\x09\\x7F"},
      {"line ends stay", "a\r\nb", "a\r\nb"},
      {"CSI as a raw byte", "a\x9b" "2Jb", "a\\x9B2Jb"},
      {"OSC and ST as raw bytes", "\x9d" "0;x\x9c", "\\x9D0;x\\x9C"},
      {"CSI in UTF-8 (U+009B)", "a\xc2\x9b" "2J", "a\\xC2\\x9B2J"},
      {"first and last C1 in UTF-8", "\xc2\x80\xc2\x9f", "\\xC2\\x80\\xC2\\x9F"},
      {"no-break space (U+00A0) stays", "\xc2\xa0", "\xc2\xa0"},
      {"Latin and Hangul stay", "caf\xc3\xa9 \xed\x95\x9c", "caf\xc3\xa9 \xed\x95\x9c"},
      {"a cut sequence: its continuation byte alone", "\xe2\x9b", "\xe2\\x9B"},
      {"Latin-1 text that is not UTF-8 keeps its letters", "caf\xe9", "caf\xe9"},
      {"a lead byte before a C1 byte", "\xc3\x9b", "\xc3\x9b"},  // U+00DB, well-formed
      {"empty", "", ""},
  };
  // The case name is printed on a mismatch, since the texts themselves may not be readable.
  for (const Case& c : cases) EXPECT_EQ(ui::Printable(c.text), c.shown) << c.name;
}

}  // namespace
