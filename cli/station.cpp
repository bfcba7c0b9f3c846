/*
 * Gives the station this program's own path and returns the station's exit status.
 */
#include "station.h"

#include "station_run.h"

namespace cli {

int RunStation(const Options& options, const char* argv0) {
  StationRun station(options, OwnProgramPath(argv0));
  return station.Run();
}

}  // namespace cli
