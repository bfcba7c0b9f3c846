// One simulated handset as the whole of a process: SIGINT and SIGTERM stop it, SIGUSR1 swaps
// the handset behind the cable (the modem-mode handset ignores it).
#pragma once

#include "options.h"

namespace vzsim {

// Runs the handset until its scenario ends or a signal stops it. Returns the exit code.
int run_handset_process(const SimOptions& options);

}  // namespace vzsim
