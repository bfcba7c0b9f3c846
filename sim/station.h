// Several simulated handsets from one command (--count): each runs in a child process of its
// own, as a handset started on its own would.
#pragma once

#include <vector>

#include "options.h"

namespace vzsim {

// Starts one child process per handset, passes SIGINT and SIGTERM (and SIGUSR1) on to them
// and waits for all. Returns 0 when every handset ended with 0; when one fails, the others
// are stopped and the result is 1.
int run_station(const std::vector<SimOptions>& handsets);

}  // namespace vzsim
