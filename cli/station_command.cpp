/*
 * Runs the station with this program's own path, falling back to argv0 and then a fixed name when
 * the platform gives none.
 */
#include "station_command.h"

#include "platform/child_process.h"
#include "station_run.h"

namespace cli {

int RunStation(const Options& options, const char* argv0) {
  std::string program = platform::OwnProgramPath();
  if (program.empty()) program = argv0 != nullptr ? argv0 : "vzmini-cli";
  StationRun station(options, std::move(program));
  return station.Run();
}

}  // namespace cli
