#include "station/station_record.h"

#include <ctime>

#include "platform/local_time.h"

namespace station {
namespace {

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

nlohmann::ordered_json RecordJson(const HandsetRow& row, const std::string& firmware) {
  const RunEnded none;
  const RunEnded& run = row.run ? *row.run : none;
  nlohmann::ordered_json before = VersionsJson(run.handset);
  if (before.is_object()) before["emergency"] = run.handsetEmergency;
  const nlohmann::ordered_json attempt = run.LastAttempt();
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
  if (file_.Open(path, reason)) return true;
  error = "cannot append to the record file " + path + ": " + reason;
  return false;
}

bool StationRecord::Append(const HandsetRow& row, const std::string& firmware) {
  return file_.Append(
      RecordJson(row, firmware).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

}  // namespace station
