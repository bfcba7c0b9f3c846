#include "ui/printable_text.h"

#include "platform/utf8.h"

namespace ui {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void Escape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// C0 controls other than the line ends, DEL, and bytes 0x80 to 0x9F that stand alone: a
// terminal that reads 8-bit text takes those for the C1 controls (0x9B is CSI).
bool IsControlByte(unsigned char byte) {
  return (byte < 0x20 && byte != '\r' && byte != '\n') || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = byte < 0x80 ? 1 : platform::Utf8SequenceLength(text.substr(at));
    if (length > 1) {
      // U+0080 to U+009F, C2 80 to C2 9F: the C1 controls for a UTF-8 terminal.
      const bool c1 = byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
      for (std::size_t i = 0; i < length; ++i) {
        if (c1) {
          Escape(out, static_cast<unsigned char>(text[at + i]));
        } else {
          out += text[at + i];
        }
      }
      at += length;
      continue;
    }
    if (IsControlByte(byte)) {
      Escape(out, byte);
    } else {
      out += text[at];
    }
    ++at;
  }
  return out;
}

}  // namespace ui
