// The parsers of the MMI, stack and BSP version texts.
#include <algorithm>
#include <cstring>

#include "build_date.h"
#include "byte_text.h"
#include "firmware/firmware_versions.h"
#include "platform/format.h"
#include "platform/utf8.h"

namespace firmware {
namespace {

// Each of these caps a number scan, so a text with no terminator stops after this many characters.
constexpr std::size_t kMaxVersionChars = 255;
constexpr std::size_t kMaxBspVersionChars = 64;

// A word whose presence selects the parse, and the fixed index at which the numbers then begin.
struct Prefix {
  std::string_view word;
  std::size_t number_start;
};

// The numbers start at a fixed index, so the prefix is expected at the start of the text.
constexpr Prefix kImageMmiPrefixes[] = {{"VZM_v", 5}, {" SOCMN_", 7}};
// Handset replies put "OK+SYSVer:" (10 characters) before the words. "VZM_v" therefore moves from
// 5 to 15, and "SOCMN_", which has no leading blank here, starts its numbers at 16.
constexpr Prefix kHandsetMmiPrefixes[] = {{"OK+SYSVer:VZM_v", 15}, {"OK+SYSVer:SOCMN_", 16}};

// The class of a boot type character, as the log names it; nullptr for none.
const char* BootClass(unsigned char c) {
  // Each range maps to one class. Any other character gives nullptr, which the BSP parser logs as
  // FAIL.
  if (c >= '0' && c <= '9') return "FC";
  if (c >= 'N' && c <= 'Z') return "TLM";
  if (c >= 'A' && c <= 'M') return "VEL";
  if (c >= 'a' && c <= 'm') return "FA";
  if (c >= 'n' && c <= 'z') return "FB";
  return nullptr;
}

// Accumulates the dot-separated numbers major.minor.build one character at a time.
class VersionNumbers {
 public:
  // The dot count indexes the three targets: digits before the first dot go to major, then minor,
  // then build.
  explicit VersionNumbers(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& build)
      : m_numbers{&major, &minor, &build} {}

  // False on the third dot.
  bool dot() {
    // m_dots reaches 3 here, so callers must stop on false before adding another digit.
    if (++m_dots == 3) return false;
    m_started = false;
    return true;
  }
  void digit(unsigned char c) { AddVersionDigit(*m_numbers[m_dots], m_started, c); }
  int dots() const { return m_dots; }

 private:
  std::uint32_t* m_numbers[3];
  int m_dots = 0;
  bool m_started = false;
};

}  // namespace

bool CFirmwareVersions::parse_mmi_version(std::string_view text, VersionSide side) {
  const bool image = side == VersionSide::Image;
  version_info_s& record = image ? m_binMmi : m_tgtMmi;
  // Cleared first, so every early false leaves the record invalid. Fields written before a failure
  // keep their new values.
  record.valid = false;

  const ByteText t(text);
  std::size_t p = ByteText::npos;
  for (const Prefix& prefix : image ? kImageMmiPrefixes : kHandsetMmiPrefixes) {
    // The prefix may appear anywhere in the text, but the numbers are always read from that
    // prefix's fixed index.
    if (t.find(0, prefix.word) != ByteText::npos) {
      p = prefix.number_start;
      break;
    }
  }
  if (p == ByteText::npos) return false;

  VersionNumbers numbers(record.major, record.minor, record.build);
  std::size_t read = 0;
  // For example, image text "VZM_v1.2_ML_VL..." gives major 1 and minor 2, with build then forced
  // to 0. p then moves past '_' onto "ML". Only '_' or the limit ends this scan, not a zero byte.
  for (; read < kMaxVersionChars; ++read, ++p) {
    const unsigned char c = t.at(p);
    if (c == '_') break;
    if (c == '.') {
      if (!numbers.dot()) return false;
    } else if (IsDigit(c)) {
      numbers.digit(c);
    }
  }
  // One dot (major.minor) or two are accepted; a text with no dot fails.
  if (numbers.dots() != 1 && numbers.dots() != 2) return false;
  if (numbers.dots() == 1) record.build = 0;
  if (read < kMaxVersionChars) ++p;  // past the '_' that ended the numbers

  if (t.has_at(p, "ML")) {
    record.mode = 1;
    p += 2;
  } else if (t.has_at(p, "GL")) {
    record.mode = 2;
    p += 2;
  } else {
    // Without ML or GL the mode keeps its old value and p jumps to the next '_'. If there is none,
    // true is returned with the record still invalid.
    p = t.find(p, "_");
    if (p == ByteText::npos) return true;
  }

  // Type is 2 when "VL" follows the separator, else 0. The date then starts 5 characters on in the
  // image text and 4 in the handset reply.
  record.type = t.has_at(p + 1, "VL") ? 2 : 0;
  record.valid = true;

  p += image ? 5 : 4;
  ParseBuildDate(t, p, record, image ? YearEnd::BlankOrZero : YearEnd::Blank);
  return true;
}

bool CFirmwareVersions::parse_binary_stack_version(std::string_view text) {
  version_info_s& record = m_binStack;
  const ByteText t(text);

  // After the 12-character word comes the type ("VEL_" gives 2, "TLM_" gives 1), then "NORMAL",
  // which sets mode 1. Any other text fails and invalidates the record.
  const std::size_t word = t.find(0, "VZ_SOC_TYPE_");
  if (word == ByteText::npos) {
    Log("parse_binary_stack_version fail 1\n");
    record.valid = false;
    return false;
  }
  record.valid = true;
  const std::string_view from_word = t.string_at(word);
  // The record's text holds everything from the word onward, cut short to leave room for the
  // terminator.
  const std::size_t copied = std::min(from_word.size(), sizeof(record.text) - 1);
  std::memcpy(record.text, from_word.data(), copied);
  record.text[copied] = '\0';

  std::size_t p = word + 12;
  if (t.has_at(p, "VEL_")) {
    record.type = 2;
  } else if (t.has_at(p, "TLM_")) {
    record.type = 1;
  } else {
    Log("parse_binary_stack_version fail 2\n");
    record.valid = false;
    return false;
  }
  p += 4;
  if (!t.has_at(p, "NORMAL")) {
    Log("parse_binary_stack_version fail 4\n");
    record.valid = false;
    return false;
  }
  record.mode = 1;
  p += 6;

  p = t.find(p, "_V");
  if (p == ByteText::npos) {
    Log("parse_binary_stack_version fail 5\n");
    record.valid = false;
    return false;
  }
  p += 2;

  VersionNumbers numbers(record.major, record.minor, record.build);
  // Unlike the MMI scan, a blank or zero ends the numbers here. Other characters are logged and
  // skipped, and a third dot invalidates the record.
  for (std::size_t read = 0; read < kMaxVersionChars; ++read, ++p) {
    const unsigned char c = t.at(p);
    if (c == ' ' || c == 0) break;
    if (c == '.') {
      if (!numbers.dot()) {
        record.valid = false;
        return false;
      }
    } else if (IsDigit(c)) {
      numbers.digit(c);
    } else {
      Log(platform::StrFormat("in parse binary stack version parse, fail parse %s\n",
                              platform::Latin1ToUtf8(SlotString(record.text, sizeof(record.text))).c_str()));
    }
  }
  return true;
}

bool CFirmwareVersions::parse_bsp_ver(std::string_view text, BspSide side) {
  const bool handset = side == BspSide::Handset;
  // The side picks which of the three records is filled. Only Handset takes the handset-specific
  // steps below.
  bsp_info_s& record = side == BspSide::Image          ? m_binBsp
                       : side == BspSide::PackageCheck ? m_pkgBsp
                                                       : m_tgtBsp;
  // Relaxed when the matching override is set: ForceBoot for the handset, AllowDowngrade for image
  // and package texts. It admits standard '8' as well as '9'.
  const bool relaxed = (handset ? m_host.ForceBoot() : m_host.AllowDowngrade()) != 0;
  const char* boot_log = handset ? "@@Target boot = %s\n" : "@@ZBinary boot = %s\n";
  const char* fail_log = handset ? "in parse_bsp_ver 2, fail parse %s\n" : "in parse_bsp_ver, fail parse %s\n";

  const ByteText t(text);
  // The first sizeof(text) bytes are copied raw before any check.
  for (std::size_t i = 0; i < sizeof(record.text); ++i) record.text[i] = static_cast<char>(t.at(i));

  const unsigned char first = t.at(0);
  // A 'T' base stops the parse with only base set; valid keeps its earlier value.
  if (first == 'T') {
    record.base = 'T';
    return false;
  }
  if (first != 'S') {
    record.base = 0;
    record.valid = false;
    return false;
  }
  record.base = 'S';

  const unsigned char second = t.at(1);
  const unsigned char lowest_accepted = relaxed ? '8' : '9';
  // With relaxed false only "S9" passes. "S8" stores '8' and returns false without touching valid,
  // while "S0" or a non-digit stores '0' and invalidates the record.
  if (second >= lowest_accepted && second <= '9') {
    record.standard = second;
  } else if (second >= '1' && second < lowest_accepted) {
    record.standard = second;
    return false;
  } else {
    record.standard = '0';
    record.valid = false;
    return false;
  }

  // The port is marked only once base and standard have been accepted.
  if (handset) m_host.MarkCandidatePort();

  const unsigned char boot = t.at(2);
  // An unknown boot type stores 0, logs FAIL and lets the parse go on.
  if (const char* boot_class = BootClass(boot)) {
    record.type = boot;
    Log(platform::StrFormat(boot_log, boot_class));
  } else {
    record.type = 0;
    record.valid = false;
    Log(platform::StrFormat(boot_log, "FAIL"));
  }

  const unsigned char variant = t.at(3);
  if (variant != 'A' && variant != 'B') {
    record.variant = 0;
    record.valid = false;
    return false;
  }
  record.variant = variant;

  // The hardware bytes sit at indexes 4 to 10. An uppercase letter from B to Y in any of them
  // rejects the text; any other byte is kept as it is.
  for (std::size_t i = 0; i < 7; ++i) {
    const unsigned char c = t.at(4 + i);
    if (c >= 'B' && c <= 'Y') {
      record.hw[i] = 0;
      record.valid = false;
      return false;
    }
    record.hw[i] = c;
  }

  // The search starts at index 10, so "S9AA0000000 V1.2" finds the blank at 11 and puts p on '1'.
  std::size_t p = t.find(10, " V");
  if (p == ByteText::npos) {
    record.valid = false;
    return false;
  }
  p += 2;

  VersionNumbers numbers(record.major, record.minor, record.build);
  for (std::size_t read = 0; read < kMaxBspVersionChars; ++read, ++p) {
    const unsigned char c = t.at(p);
    // Handset replies also end at CR or LF. Other non-digits are logged together with the whole
    // text, and at most 64 characters are read.
    if (c == 0 || (handset && (c == '\r' || c == '\n'))) break;
    if (c == '.') {
      if (!numbers.dot()) return false;
    } else if (IsDigit(c)) {
      numbers.digit(c);
    } else {
      Log(platform::StrFormat(fail_log, platform::Latin1ToUtf8(t.string_at(0)).c_str()));
    }
  }
  record.valid = true;
  return true;
}

}  // namespace firmware
