/*
 * Builds one JSON object per handset result and appends it as one line to the record file.
 * RecordJson takes its fields from the row's attempt object, where a missing part becomes null
 * through Member and an empty string becomes null through NullIfEmpty.
 */
#include "station_record.h"

#include <ctime>

#include "platform/local_time.h"

namespace cli {
namespace {

// contains is checked first because const operator[] with an absent key is not allowed in
// nlohmann::json; a non-object attempt also yields null.
nlohmann::ordered_json Member(const nlohmann::ordered_json& object, const char* name) {
  return object.is_object() && object.contains(name) ? object[name] : nlohmann::ordered_json();
}

}  // namespace

nlohmann::ordered_json NullIfEmpty(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

nlohmann::ordered_json RecordJson(const HandsetRow& row, const std::string& firmware) {
  const nlohmann::ordered_json transfer = Member(row.attempt, "transfer");
  return {{"time", platform::LocalTimestamp(std::time(nullptr))},
          {"port", row.port},
          {"serial", NullIfEmpty(row.serial)},
          {"firmware", firmware},
          {"versions_before", Member(row.attempt, "handset")},
          {"image_versions", Member(row.attempt, "image")},
          {"outcome", ResultWord(row.result)},
          {"text", NullIfEmpty(row.text)},
          {"duration_ms", static_cast<long long>(row.Seconds() * 1000)},
          {"bytes", Member(transfer, "image_bytes_sent")},
          {"line_bytes", Member(transfer, "line_bytes_sent")},
          {"retransmissions", Member(transfer, "retransmissions")},
          {"verify", Member(row.attempt, "verify")},
          {"exit_status", row.exitStatus}};
}

bool StationRecord::Open(const std::string& path, std::string& error) {
  std::string reason;
  // The error names the path as well as the reason the file layer gave.
  if (file_.Open(path, reason)) return true;
  error = "cannot append to the record file " + path + ": " + reason;
  return false;
}

bool StationRecord::Append(const HandsetRow& row, const std::string& firmware) {
  // An indent of -1 keeps the object on one line; the replace handler turns invalid UTF-8 into
  // U+FFFD instead of throwing, so an odd serial or text still leaves a line.
  return file_.Append(
      RecordJson(row, firmware).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

}  // namespace cli
