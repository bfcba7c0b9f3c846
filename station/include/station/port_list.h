#pragma once
// vzmini-cli --list: every serial port the device view has, which of them the upgrader
// would try as the handset (the handset driver's FTDI ports) and which are modem-mode
// handsets, what identifies each, and the port and speed the settings remember.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/profile.h"
#include "platform/registry_provider.h"
#include "platform/tty_identity.h"

namespace station {

struct ListedPort {
  std::string name;              // as the serial device map lists it
  bool candidate = false;        // a device instance of the handset's FTDI driver names it
  std::string ftdiInstance;      // that instance's path
  bool modemHandset = false;     // a modem key of a known handset's description is attached
  std::string modemDescription;  // the description of the modem key attached to it, if any
  platform::TtyIdentity identity;  // what the system says of it (nothing for a .reg file)
};

struct PortListing {
  std::vector<ListedPort> ports;
  std::string rememberedPort;  // empty when the settings hold none
  int rememberedSpeed = 0;
};

// `identities`: the system's description of its ttys, or empty for a .reg file's ports.
PortListing TakePortListing(const platform::RegistryProvider& registry, platform::Profile& profile,
                            const std::map<std::string, platform::TtyIdentity>& identities);

void PrintPortListing(std::FILE* out, const PortListing& listing, const std::string& source);
nlohmann::ordered_json PortListingJson(const PortListing& listing);

}  // namespace station
