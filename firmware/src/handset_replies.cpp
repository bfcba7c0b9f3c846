/*
 * Reads the handset's replies to version queries into the shared version records. The
 * hardware-version reply is reduced to its text and handed to the BSP parser as the handset side.
 * The stack reply fills the target stack record with its text, its major.minor.build numbers and
 * its build date, and that date is then range-checked.
 */
#include "firmware/handset_replies.h"

#include <algorithm>
#include <cstring>

#include "build_date.h"
#include "byte_text.h"

namespace firmware {

namespace {

constexpr std::size_t kMaxVersionChars = 255;

// Copies at most sizeof(text) - 1 bytes so the terminator always fits; a longer text is cut short.
void CopyText(version_info_s& record, std::string_view text) {
  const std::size_t copied = std::min(text.size(), sizeof(record.text) - 1);
  std::memcpy(record.text, text.data(), copied);
  record.text[copied] = '\0';
}

}  // namespace

// The word is searched anywhere before ERROR is tested, so "ERROR +HWVER: x" still yields "x". A
// line starting with "ERROR" and lacking the word gives nothing, and any other line is passed on
// whole.
std::optional<std::string_view> HwverReplyText(std::string_view line) {
  constexpr std::string_view kWord = "+HWVER: ";
  const std::size_t word = line.find(kWord);
  if (word != std::string_view::npos) return line.substr(word + kWord.size());
  if (line.substr(0, 5) == "ERROR") return std::nullopt;
  return line;
}

bool CHandsetReplies::parse_hwver_reply(std::string_view line) {
  const auto text = HwverReplyText(line);
  return text && m_versions.parse_bsp_ver(*text, BspSide::Handset);
}

bool CHandsetReplies::parse_target_stack_version(std::string_view line) {
  version_info_s& record = m_versions.m_tgtStack;
  const ByteText t(line);

  // An emergency reply is marked valid with a fixed text, but its version numbers are left as they
  // were, and the date parse is skipped.
  if (t.has_at(0, "EMERGENC")) {
    record.valid = true;
    record.emergency = true;
    CopyText(record, "Emergency mode, S/W version unknown");
    return true;
  }
  record.emergency = false;

  const std::size_t word = t.find(0, "VZ_SAT");
  if (word == ByteText::npos) {
    record.valid = false;
    return false;
  }
  record.valid = true;
  CopyText(record, t.string_at(word));

  const std::size_t v = t.find(word, "_V");
  // The record stays valid when no "_V" follows, but false tells the caller that no numbers were
  // read.
  if (v == ByteText::npos) return false;
  const std::size_t numbers_start = v + 2;

  std::uint32_t* numbers[] = {&record.major, &record.minor, &record.build};
  int dots = 0;
  bool started = false;
  // The dot count picks which number gets the digits, so "1.2.3" gives major 1, minor 2 and build
  // 3. Other characters are skipped, and a blank or zero ends the read. A third dot returns before
  // a fourth index could be used.
  for (std::size_t read = 0, p = numbers_start; read < kMaxVersionChars; ++read, ++p) {
    const unsigned char c = t.at(p);
    if (c == ' ' || c == 0) break;
    if (c == '.') {
      if (++dots == 3) return false;
      started = false;
    } else if (IsDigit(c)) {
      AddVersionDigit(*numbers[dots], started, c);
    }
  }

  ParseBuildDate(t, numbers_start, record, YearEnd::Blank);
  if (record.time_valid) validate_build_time();
  return true;
}

void CHandsetReplies::validate_build_time() {
  version_info_s& record = m_versions.m_tgtStack;
  if (!record.time_valid) return;
  // The year must exceed 1000, while month, day and the time fields are bounded only from above.
  record.time_valid = record.year > 1000 && record.month <= 12 && record.day <= 31 &&
                      record.hour <= 23 && record.minute <= 59 && record.second <= 59;
}

}  // namespace firmware
