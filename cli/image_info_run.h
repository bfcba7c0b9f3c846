#pragma once
// vzmini-cli --image-info: what the upgrader reads from a firmware file, with no port opened.
#include "options.h"

namespace cli {

// Prints the file's kind, size and digest, its version block, the old binary it carries and
// what each send window would put on the wire; a file the upgrade would refuse gets the
// refusal's texts. The exit status.
int RunImageInfo(const Options& options);

}  // namespace cli
