#pragma once
// The command line of vzmini-cli.
#include <string>

namespace cli {

// The answer to "The same version is already on the VZ-MINI..." (text 204).
enum class SameVersionAnswer { AskOnTerminal, Yes, No };

struct Options {
  std::string firmware;
  std::string port;          // --port: the hand-chosen port, no search
  std::string registryFile;  // --registry
  SameVersionAnswer sameVersion = SameVersionAnswer::AskOnTerminal;
  bool allowDowngrade = false;
  bool forceBoot = false;
  bool dev = false;
  bool dump = false;
  std::string logFile;  // --log; "-" for standard error
  double timeScale = 1.0;
  int next = 0;
  bool list = false;  // --list: the serial ports, no upgrade
  bool info = false;  // --info: the dialogue up to the rules' decision, nothing written
  bool json = false;  // --json: one JSON object on standard output at the end
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  bool ok = false;
  std::string error;  // why the command line is not usable
  Options options;
};

ParsedOptions ParseOptions(int argc, char* const argv[]);

// The --help text.
std::string UsageText();

}  // namespace cli
