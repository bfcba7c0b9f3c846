#pragma once
// The desktop program's command line: an optional firmware file (so that "Open with" from a
// file manager works), --registry FILE, --time-scale X, --help and --version.
#include <wx/string.h>

#include <string>

namespace app {

struct StartOptions {
  std::string firmware;      // empty: none given
  std::string registryFile;  // empty: VZ_REGISTRY_FILE, else the system's devices
  double timeScale = 1.0;
};

enum class CommandLineResult { Run, ExitSuccess, ExitUsage };

// Parses argv; help, version and errors are written to standard output or error.
CommandLineResult ParseCommandLine(int argc, wxChar** argv, StartOptions& options);

}  // namespace app
