// The `.reg` export reader: "Windows Registry Editor Version 5.00" (or "REGEDIT4") files in
// UTF-8 or UTF-16LE with a byte-order mark, CRLF or LF line ends.

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "hex_text.h"
#include "platform/format.h"
#include "platform/registry_provider.h"
#include "platform/regular_file.h"

namespace platform {

namespace {

// Bounds of what an export of device keys needs, far above any real one: the registry's own
// limit of key depth, and a file size that keeps reading it quick.
constexpr std::size_t kMaxKeyDepth = 512;
// 64 << 20 is 64 MiB, the size the TooLarge refusal text names.
constexpr std::size_t kMaxFileSize = 64 << 20;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// One code point to 1 to 4 UTF-8 bytes; e.g. U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The file's text as UTF-8, without its byte-order mark. An unpaired surrogate becomes
// U+FFFD; a trailing odd byte is dropped.
std::string DecodeText(const std::string& bytes) {
  // A UTF-8 mark is stripped; text with no mark at all is taken as UTF-8 unchanged.
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return bytes.substr(3);
  if (!StartsWith(bytes, "\xFF\xFE")) return bytes;
  std::string out;
  out.reserve(bytes.size() / 2);
  auto unit = [&bytes](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  // Starts after the two-byte mark; `i + 1 < size` stops before a lone last byte.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600. `i + 3 < size` ensures both bytes of the next unit exist.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // Any surrogate still here had no partner.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Reads a quoted string with the export's escapes (\\ and \") from the start of `text`;
// `text` is left after the closing quote. nullopt when it is not one.
std::optional<std::string> TakeQuoted(std::string_view& text) {
  // On failure `text` is left untouched, because only the success path removes the prefix.
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\') {
      if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return std::nullopt;
      out += text[++i];
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> ParseDword(std::string_view digits) {
  std::uint32_t value = 0;
  // Width 8 covers the 32 bits of a DWORD; e.g. "dword:0000000a" gives 10.
  if (!ParseHex(digits, 8, value)) return std::nullopt;
  return value;
}

// "hex:" or "hex(N):" followed by comma-separated bytes: binary data, kept only as present.
bool IsHexData(std::string_view data) {
  // E.g. "hex(7):41,00" and "hex:" pass; "hex():" fails (close == 1), as do a byte such as "4" or
  // "041" and a trailing comma.
  if (!StartsWith(data, "hex")) return false;
  data.remove_prefix(3);
  if (StartsWith(data, "(")) {
    const std::size_t close = data.find(')');
    if (close == std::string_view::npos || close == 1) return false;
    for (const char c : data.substr(1, close - 1)) {
      if (!IsHexDigit(c)) return false;
    }
    data.remove_prefix(close + 1);
  }
  if (!StartsWith(data, ":")) return false;
  data.remove_prefix(1);
  if (Trim(data).empty()) return true;
  while (true) {
    const std::size_t comma = data.find(',');
    const std::string_view item = Trim(data.substr(0, comma));
    if (item.size() != 2 || !IsHexDigit(item[0]) || !IsHexDigit(item[1])) return false;
    if (comma == std::string_view::npos) return true;
    data.remove_prefix(comma + 1);
  }
}

// One value line `"Name"=data` or `@=data`; nullopt when it is malformed.
std::optional<RegistryValue> ParseValueLine(std::string_view line) {
  RegistryValue value;
  // "@" is the key's default value; its name stays empty.
  if (StartsWith(line, "@")) {
    line.remove_prefix(1);
  } else {
    auto name = TakeQuoted(line);
    if (!name) return std::nullopt;
    value.name = std::move(*name);
  }
  line = Trim(line);
  if (!StartsWith(line, "=")) return std::nullopt;
  line = Trim(line.substr(1));
  if (StartsWith(line, "\"")) {
    auto text = TakeQuoted(line);
    // Anything but blanks after the closing quote rejects the line.
    if (!text || !Trim(line).empty()) return std::nullopt;
    value.type = RegistryValue::Type::kString;
    value.text = std::move(*text);
    return value;
  }
  if (StartsWith(line, "dword:")) {
    const auto data = ParseDword(line.substr(6));
    if (!data) return std::nullopt;
    value.type = RegistryValue::Type::kDword;
    value.dword = *data;
    return value;
  }
  // Binary data is recorded as kOther with no content, so only the value's presence is known.
  if (IsHexData(line)) {
    value.type = RegistryValue::Type::kOther;
    return value;
  }
  return std::nullopt;
}

class RegFileReader {
 public:
  RegFileReader(const std::filesystem::path& file, LogSink& log) : path_(file), file_(Utf8Name(file)), log_(log) {}

  RegistryView Read() {
    std::string bytes;
    // A refused file logs once and yields an empty view.
    if (const char* refusal = ReadFile(bytes)) {
      log_.Log(StrFormat("registry file %s %s, no devices listed\n", file_.c_str(), refusal), kColourError,
               LOG_PLAIN);
      return {};
    }
    ParseLines(DecodeText(bytes));
    return std::move(view_);
  }

 private:
  // The reason the file is refused, else nullptr.
  const char* ReadFile(std::string& bytes) const {
    switch (ReadRegularFile(path_, kMaxFileSize, bytes)) {
      case FileRefusal::None: return nullptr;
      case FileRefusal::Unreadable: return "cannot be read";
      case FileRefusal::NotRegular: return "is not a regular file";
      case FileRefusal::TooLarge: return "is larger than 64 MiB";
    }
    // Reached only for a FileRefusal value outside the four cases above.
    return "cannot be read";
  }

  void ParseLines(std::string_view text) {
    int number = 0;
    std::string logical;  // a value line with its continuation lines
    int logical_number = 0;
    while (!text.empty()) {
      const std::size_t cut = text.find('\n');
      std::string_view line = text.substr(0, cut);
      // A last line without a newline gives cut == npos and consumes the rest.
      text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++number;
      // The header must be the first line once the byte-order mark is gone; any other first line
      // drops the whole file.
      if (number == 1) {
        const std::string_view header = Trim(line);
        if (header != "Windows Registry Editor Version 5.00" && header != "REGEDIT4") {
          Skip(number, "not a registry export header, file ignored");
          return;
        }
        continue;
      }
      // Binary values run on over lines that end in a backslash.
      const std::string_view trimmed = Trim(line);
      // Records the first physical line of a continued value, so a skip message points where it
      // began.
      if (logical.empty()) logical_number = number;
      // Comment and key lines never continue, even when they end in a backslash. E.g.
      // `"A"=hex:01,\` followed by `  02` joins to `"A"=hex:01,02`.
      const bool continues = !trimmed.empty() && trimmed.back() == '\\' &&
                             !StartsWith(trimmed, ";") && !StartsWith(trimmed, "[");
      logical += continues ? trimmed.substr(0, trimmed.size() - 1) : trimmed;
      if (continues) continue;
      ParseLine(logical, logical_number);
      logical.clear();
    }
    // A file ending inside a continuation still parses what was gathered.
    if (!logical.empty()) ParseLine(logical, logical_number);
    // number stays 0 only when the decoded text is empty; a file holding just the header logs
    // nothing.
    if (number == 0) Skip(1, "empty file, no devices listed");
  }

  void ParseLine(std::string_view line, int number) {
    if (line.empty() || StartsWith(line, ";")) return;
    if (StartsWith(line, "[")) {
      // Cleared first so values after a rejected key line are reported as outside a key, instead
      // of landing in the previous key.
      key_ = nullptr;
      if (line.back() != ']') return Skip(number, "malformed key line");
      const std::string_view path = line.substr(1, line.size() - 2);
      if (StartsWith(path, "-")) return Skip(number, "deleting keys is not supported");
      // Separators are counted, so 511 backslashes (512 levels) pass and 512 are refused.
      if (static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\')) >= kMaxKeyDepth) {
        return Skip(number, "key deeper than 512 levels");
      }
      // CreateKey returns null for a path with an empty component, such as "[]" or "[A\]".
      key_ = view_.CreateKey(path);
      if (!key_) Skip(number, "malformed key name");
      return;
    }
    auto value = ParseValueLine(line);
    if (!value) return Skip(number, "malformed value line");
    if (!key_) return Skip(number, "value outside a key");
    // A later value of the same name, compared ignoring case, replaces the earlier one.
    key_->SetValue(std::move(*value));
  }

  void Skip(int number, const char* reason) {
    log_.Log(StrFormat("registry file %s line %d skipped: %s\n", file_.c_str(), number, reason),
             kColourError, LOG_PLAIN);
  }

  static std::string Utf8Name(const std::filesystem::path& file) {
    const std::u8string name = file.u8string();
    // The u8string's bytes are copied into a std::string so the log's %s formatting can take them.
    return std::string(name.begin(), name.end());
  }

  std::filesystem::path path_;
  std::string file_;  // as the log names it
  LogSink& log_;
  RegistryView view_;
  RegistryKey* key_ = nullptr;
};

}  // namespace

// A fresh reader on each call, so every snapshot reads the file again as it is now.
RegistryView RegFileProvider::Snapshot(LogSink& log) const { return RegFileReader(file_, log).Read(); }

}  // namespace platform
