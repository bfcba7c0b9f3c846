#include "station/station_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace station {
namespace {

// The local time with its offset, to the second: 2026-12-17T09:14:03+0100.
std::string LocalTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  return text;
}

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
  return {{"time", LocalTimestamp()},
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

StationRecord::~StationRecord() {
  if (fd_ >= 0) ::close(fd_);
}

bool StationRecord::Open(const std::string& path, std::string& error) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd_ < 0) {
    error = "cannot append to the record file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool StationRecord::Append(const HandsetRow& row, const std::string& firmware) {
  if (fd_ < 0) return false;
  const std::string line =
      RecordJson(row, firmware).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  for (;;) {
    const ssize_t n = ::write(fd_, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(line.size());
  }
}

}  // namespace station
