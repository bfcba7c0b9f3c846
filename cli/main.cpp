// vzmini-cli: the upgrader's main job from a terminal.
#include <cstdio>

#include <cstring>

#include "station/exit_codes.h"
#include "image_info_run.h"
#include "list_run.h"
#include "options.h"
#include "station/run_result.h"
#include "station_command.h"
#include "res/text_table.h"
#include "ui/printable_text.h"
#include "upgrade_run.h"

// Checks the parsed options in a fixed order: help, version, --list, --image-info, the station
// (--all or --watch), and otherwise a single upgrade run. The first one that applies gives the
// exit status.
int main(int argc, char* argv[]) {
  const cli::ParsedOptions parsed = cli::ParseOptions(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "vzmini-cli: %s\nTry 'vzmini-cli --help' for more information.\n",
                 ui::Printable(parsed.error).c_str());
    // A command line that failed to parse still honours --json. The arguments before any "--" are
    // scanned for it, and one usage_error object is printed.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
      if (std::strcmp(argv[i], "--json") != 0) continue;
      station::PrintJson(station::JsonResult(nullptr, nullptr, "usage_error", station::kExitUsage, parsed.error));
      break;
    }
    return station::kExitUsage;
  }
  if (parsed.options.help) {
    std::fputs(cli::UsageText().c_str(), stdout);
    return station::kExitCompleted;
  }
  if (parsed.options.version) {
    std::printf("vzmini-cli %s (%s)\n", VZ_VERSION, res::LoadText(res::TextId::ApplicationTitle).c_str());
    return station::kExitCompleted;
  }
  if (parsed.options.list) return cli::ListPorts(parsed.options);
  if (parsed.options.imageInfo) return cli::RunImageInfo(parsed.options);
  if (cli::StationMode(parsed.options)) return cli::RunStation(parsed.options, argv[0]);
  cli::UpgradeRun run(parsed.options);
  return run.Run();
}
