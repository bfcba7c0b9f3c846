#pragma once
// Times for the records people read beside other logs: the local time with its offset.
#include <ctime>
#include <string>

namespace platform {

// `when` as local time with its offset from UTC, to the second: 2026-12-17T09:14:03+0100.
// (The offset is worked out from the local and the universal time, as Windows' strftime
// writes the zone's name for %z.)
std::string LocalTimestamp(std::time_t when);

}  // namespace platform
