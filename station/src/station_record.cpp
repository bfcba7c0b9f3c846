/*
 * Turns an ended upgrade's row into one JSON line of a record file and appends it. RecordJson
 * gathers the port, serial, versions before and in the image, outcome, duration, byte counts and
 * verification from the row and its parsed run result, writing null for anything unknown.
 * FittedLine keeps each line within a byte limit by halving the longest strings until the line
 * fits.
 */
#include "station/station_record.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/local_time.h"

namespace station {
namespace {

// Null when the run gave no version set.
nlohmann::ordered_json VersionsJson(const std::optional<VersionSet>& versions) {
  if (!versions) return nullptr;
  return {{"bsp", versions->bsp}, {"mmi", versions->mmi}, {"stack", versions->stack}, {"nv", versions->nv}};
}

template <class T>
nlohmann::ordered_json ValueOrNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

}  // namespace

nlohmann::ordered_json NullIfEmpty(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// A row without a run result uses an empty RunEnded, so its versions, counts and verification are
// null.
nlohmann::ordered_json RecordJson(const HandsetRow& row, const std::string& firmware) {
  const RunEnded none;
  const RunEnded& run = row.run ? *row.run : none;
  nlohmann::ordered_json before = VersionsJson(run.handset);
  if (before.is_object()) before["emergency"] = run.handsetEmergency;
  const nlohmann::ordered_json attempt = run.LastAttempt();
  // The time is taken when the record is written; the duration is the row's seconds truncated to
  // whole milliseconds.
  return {{"time", platform::LocalTimestamp(std::time(nullptr))},
          {"port", row.port},
          {"serial", NullIfEmpty(row.serial)},
          {"firmware", firmware},
          {"versions_before", std::move(before)},
          {"image_versions", VersionsJson(run.image)},
          {"outcome", ResultWord(row.result)},
          {"text", NullIfEmpty(row.text)},
          {"duration_ms", static_cast<long long>(row.Seconds() * 1000)},
          {"bytes", ValueOrNull(run.imageBytesSent)},
          {"line_bytes", ValueOrNull(run.lineBytesSent)},
          {"retransmissions", ValueOrNull(run.retransmissions)},
          {"verify", attempt.contains("verify") ? attempt["verify"] : nlohmann::ordered_json()},
          {"exit_status", row.exitStatus}};
}

bool StationRecord::Open(const std::string& path, std::string& error) {
  std::string reason;
  if (path == "-") {
    // Standard output carries the station's rows or its --json object.
    error = "the record file must be a file: - is not taken for standard output";
    return false;
  }
  if (file_.Open(path, reason, "record")) return true;
  error = "the record file " + path + reason;
  return false;
}

namespace {

std::string Dumped(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The texts in `value`, members of members included.
void CollectTexts(nlohmann::ordered_json& value, std::vector<std::string*>& texts) {
  // The pointers into value stay valid while only the strings' contents change, which is all
  // FittedLine does with them.
  if (value.is_string()) {
    texts.push_back(value.get_ptr<std::string*>());
  } else if (value.is_structured()) {
    for (auto& member : value) CollectTexts(member, texts);
  }
}

// The first `bytes` bytes of `text`, not ending inside a UTF-8 character.
std::string Head(const std::string& text, std::size_t bytes) {
  while (bytes > 0 && bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  // The loop above backs off over UTF-8 continuation bytes (10xxxxxx). For "aé", whose é takes two
  // bytes, a cut at 2 bytes therefore gives "a".
  return text.substr(0, bytes);
}

}  // namespace

// object is taken by value, so the strings cut are the copy's and the caller's object is
// untouched. Each round halves the longest string, measured by its dumped size with escapes, and
// adds "...": a 100-byte text becomes 50 bytes plus "...", 53 in all. The limit counts the
// newline, and the line can still exceed it once no string longer than 3 bytes is left.
std::string FittedLine(nlohmann::ordered_json object, std::size_t limit) {
  std::vector<std::string*> texts;
  CollectTexts(object, texts);
  std::string line = Dumped(object) + "\n";
  while (line.size() > limit && !texts.empty()) {
    std::string* longest = *std::max_element(texts.begin(), texts.end(), [](const std::string* a, const std::string* b) {
      return Dumped(*a).size() < Dumped(*b).size();
    });
    if (longest->size() <= 3) break;  // nothing left worth cutting
    *longest = Head(*longest, longest->size() / 2) + "...";
    line = Dumped(object) + "\n";
  }
  return line;
}

bool StationRecord::Append(const HandsetRow& row, const std::string& firmware, std::string& error) {
  // The line is fitted before it is appended; the file's error text is passed through.
  return file_.Append(FittedLine(RecordJson(row, firmware), kRecordLineLimit), error);
}

}  // namespace station
