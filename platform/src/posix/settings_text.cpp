/*
 * Filters a settings file's text down to the lines the reader accepts silently, merging repeated
 * sections and names without regard to letter case, and counting what it drops. Each line is
 * trimmed and classified: a header selects or creates the current section, and an entry is checked
 * and then added to that section or overwrites it. The sections are written back in the order they
 * were first seen, with index 0 holding the entries that come before any header.
 */
#include "settings_text.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/utf8.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  // For "  a b " first is 2 and last is 4, giving "a b".
  return text.substr(first, last - first + 1);
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool IsName(std::string_view name) { return !name.empty() && std::all_of(name.begin(), name.end(), IsNameCharacter); }

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return folded;
}

// Well-formed UTF-8 without control characters other than the tab.
bool IsValueText(std::string_view text) {
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text.front());
    if ((lead < 0x20 && lead != '\t') || lead == 0x7F) return false;
    // A length of 0 rejects the value; otherwise the whole sequence is skipped at once.
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// The value as wxWidgets unescapes it without a warning: a backslash always escapes a
// following character, and a value in quotes has no other unescaped quote than its last.
bool IsQuietlyEscaped(std::string_view value) {
  const bool quoted = !value.empty() && value.front() == '"';
  for (std::size_t i = quoted ? 1 : 0; i < value.size(); ++i) {
    if (value[i] == '\\') {
      // A trailing backslash has nothing to escape, so a value ending in one fails; the escaped
      // character itself is skipped by the loop's increment.
      if (++i == value.size()) return false;
    } else if (value[i] == '"' && quoted && i + 1 != value.size()) {
      return false;
    }
  }
  return true;
}

struct Entry {
  std::string name;
  std::string value;
};

struct Section {
  std::string name;  // empty: the entries before the first section
  std::vector<Entry> entries;
};

}  // namespace

KeptSettings KeepReadableSettings(std::string_view file) {
  if (file.substr(0, 3) == "\xEF\xBB\xBF") file.remove_prefix(3);
  std::vector<Section> sections(1);
  std::size_t current = 0;
  KeptSettings kept;

  while (!file.empty()) {
    const std::size_t cut = file.find('\n');
    std::string_view line = file.substr(0, cut);
    file.remove_prefix(cut == std::string_view::npos ? file.size() : cut + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;

    if (line.front() == '[') {
      // A lone "[" ends in '[' rather than ']', so the name stays empty and the header is dropped.
      const std::string_view name = line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : std::string_view{};
      if (line.size() < 2 || !IsName(name)) {
        ++kept.dropped;
        current = sections.size();  // its entries belong to no section we keep
        // Every following entry is dropped until a valid header appears, because entries in an
        // unnamed section past index 0 are refused below.
        sections.push_back({});
        continue;
      }
      const std::string folded = Folded(name);
      // The search starts after index 0 so the nameless leading section never matches; a repeated
      // header such as [Main] after [MAIN] reopens the first section and keeps its spelling.
      auto it = std::find_if(sections.begin() + 1, sections.end(),
                             [&](const Section& s) { return !s.name.empty() && Folded(s.name) == folded; });
      if (it == sections.end()) it = sections.insert(sections.end(), Section{std::string(name), {}});
      current = static_cast<std::size_t>(it - sections.begin());
      continue;
    }

    const std::size_t equals = line.find('=');
    const std::string_view name = equals == std::string_view::npos ? std::string_view{} : Trim(line.substr(0, equals));
    const std::string_view value = equals == std::string_view::npos ? std::string_view{} : Trim(line.substr(equals + 1));
    // A line without '=' gets an empty name and is dropped.
    if (!IsName(name) || !IsValueText(value) || !IsQuietlyEscaped(value) || (current > 0 && sections[current].name.empty())) {
      ++kept.dropped;
      continue;
    }
    std::vector<Entry>& entries = sections[current].entries;
    const std::string folded = Folded(name);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return Folded(e.name) == folded; });
    // A repeated name keeps its first spelling and position but takes the later value: a=1
    // followed by A=2 yields a=2.
    if (it == entries.end()) entries.push_back({std::string(name), std::string(value)});
    else it->value = std::string(value);
  }

  // The sections of malformed headers have no name and hold no entries.
  for (const Section& section : sections) {
    // The leading section writes no header, so its entries come first.
    if (!section.name.empty()) kept.text += "[" + section.name + "]\n";
    for (const Entry& entry : section.entries) kept.text += entry.name + "=" + entry.value + "\n";
  }
  return kept;
}

}  // namespace platform
