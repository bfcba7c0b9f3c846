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
  bool imageInfo = false;  // --image-info: the file read alone, no port opened
  bool json = false;  // --json: one JSON object on standard output at the end
  bool events = false;  // --events: each change as a JSON line on standard output, the --json object last
  bool all = false;     // --all: every handset the device view lists, at once (the station)
  bool watch = false;   // --watch: every handset as it is plugged in, until interrupted
  std::string recordFile;  // --record: the station appends one JSON line per handset to it
  std::string compression;  // --compression: "best" or "default"; empty: the setting DOWNLOAD/COMPRESSION
  bool verify = false;  // --verify: after each completed upgrade, prove the handset runs the image's versions
  bool help = false;
  bool version = false;
};

// --all or --watch: the station, which runs one upgrade per handset.
inline bool StationMode(const Options& o) { return o.all || o.watch; }

struct ParsedOptions {
  bool ok = false;
  std::string error;  // why the command line is not usable
  Options options;
};

ParsedOptions ParseOptions(int argc, char* const argv[]);

// The --help text.
std::string UsageText();

}  // namespace cli
