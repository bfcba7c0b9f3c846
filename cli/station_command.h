#pragma once
// vzmini-cli --all / --watch.
#include "options.h"

namespace cli {

// Runs the station; the process's exit status. `argv0` finds the program to start for each
// handset where the system cannot say.
int RunStation(const Options& options, const char* argv0);

}  // namespace cli
