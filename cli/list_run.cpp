/*
 * Handles --list. It picks the registry source, opens the front end's registry and profile over
 * it, takes the port listing and prints it for a reader. With --json it also prints one object
 * that joins the result fields with the listing's fields. Under --json the human text goes to
 * standard error, so standard output carries only the JSON.
 */
#include "list_run.h"

#include <cstdio>

#include "station/exit_codes.h"
#include "platform/tty_identity.h"
#include "station/port_list.h"
#include "registry_choice.h"
#include "station/run_result.h"
#include "ui/front_end_setup.h"
#include "ui/printable_text.h"

namespace cli {

int ListPorts(const Options& options) {
  std::FILE* human = options.json ? stderr : stdout;
  const RegistryChoice choice = ChooseRegistryFile(options.registryFile);
  // Returns the status unchanged. With --json it first prints the merged object: outcome "listed"
  // for a completed status, else "usage_error", and text null when empty.
  const auto finish = [&](int exitStatus, const std::string& text, nlohmann::ordered_json listing) {
    if (!options.json) return exitStatus;
    nlohmann::ordered_json result =
        station::JsonResult("list", nullptr, exitStatus == station::kExitCompleted ? "listed" : "usage_error", exitStatus,
                   text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text));
    result.update(listing);
    station::PrintJson(result);
    return exitStatus;
  };
  // A registry file that is missing, or is not a regular file, ends the run with the usage status
  // before anything is opened.
  if (!choice.error.empty()) {
    std::fprintf(stderr, "vzmini-cli: %s\n", ui::Printable(choice.error).c_str());
    return finish(station::kExitUsage, choice.error, nlohmann::ordered_json::object());
  }
  const ui::FrontEndSetup setup = ui::OpenFrontEndSetup("vzmini-cli", options.registryFile);
  // The system's own description of its ports; a .reg file's ports are not this system's.
  const auto identities = choice.file.empty() ? platform::DescribeSerialTtys()
                                              : std::map<std::string, platform::TtyIdentity>{};
  const station::PortListing listing = station::TakePortListing(*setup.registry, *setup.profile, identities);
  station::PrintPortListing(human, listing, choice.file.empty() ? "this system's devices" : "from " + choice.file);
  return finish(station::kExitCompleted, "", station::PortListingJson(listing));
}

}  // namespace cli
