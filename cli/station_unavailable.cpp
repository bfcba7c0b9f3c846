#include <cstdio>

#include "station/exit_codes.h"
#include "station_command.h"

namespace cli {

// The station starts one upgrader process per handset and follows them through pipes; that
// part is written for POSIX systems only so far.
int RunStation(const Options&, const char*) {
  std::fprintf(stderr, "vzmini-cli: --all and --watch are not available on Windows yet\n");
  return station::kExitUsage;
}

}  // namespace cli
