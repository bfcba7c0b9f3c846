#pragma once
// vzmini-cli --list: the serial ports and what the upgrader makes of them.
#include "options.h"

namespace cli {

// Prints the listing (and the JSON object with --json); the process's exit status.
int ListPorts(const Options& options);

}  // namespace cli
