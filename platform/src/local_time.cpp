#include "platform/local_time.h"

#include <cstdlib>

#include "platform/format.h"

namespace platform {
namespace {

// The thread-safe conversions, which Windows' C runtime names and orders differently.
void BreakDown(std::time_t when, std::tm& local, std::tm& universal) {
#ifdef _WIN32
  ::localtime_s(&local, &when);
  ::gmtime_s(&universal, &when);
#else
  ::localtime_r(&when, &local);
  ::gmtime_r(&when, &universal);
#endif
}

}  // namespace

std::string LocalTimestamp(std::time_t when) {
  std::tm local{};
  std::tm universal{};
  BreakDown(when, local, universal);
  // The two are at most a day apart: a different year means the turn of a year.
  int days = local.tm_yday - universal.tm_yday;
  if (local.tm_year != universal.tm_year) days = local.tm_year > universal.tm_year ? 1 : -1;
  const int minutes = days * 24 * 60 + (local.tm_hour - universal.tm_hour) * 60 + (local.tm_min - universal.tm_min);
  return StrFormat("%04d-%02d-%02dT%02d:%02d:%02d%c%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour, local.tm_min, local.tm_sec, minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                   std::abs(minutes) % 60);
}

}  // namespace platform
