/*
 * Builds the --list view of serial ports: TakePortListing starts from the serial device map,
 * attaches the system's identity to each name, marks the port discovery's candidates, fills their
 * FTDI instance path from each instance's Device Parameters key, adds the modem keys' attached
 * ports, and reads the remembered port and speed from the profile. PrintPortListing and
 * PortListingJson then render that one listing as text or as a JSON object, so both outputs list
 * the same ports in the same order.
 */
#include "station/port_list.h"

#include "link/port_discovery.h"
#include "modem/modem_link.h"
#include "platform/format.h"
#include "ui/printable_text.h"

namespace station {
namespace {

using platform::RegistryKey;

constexpr const char* kEnum = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\";

// Discards every log line, so that the discovery's logging does not reach the listing's output.
class NoLog : public platform::LogSink {
 public:
  void Log(const std::string&, platform::COLORREF, int) override {}
};

// An empty string when the key is null, the value is missing, or the value is not a string.
std::string StringValue(const RegistryKey* key, const char* name) {
  const platform::RegistryValue* value = key ? key->FindValue(name) : nullptr;
  return value && value->type == platform::RegistryValue::Type::kString ? value->text : std::string();
}

// "FTDIBUS\VID_0403+PID_6001+A5XK3RJTA\0000": the ids and the serial part, where the
// instance path has that shape.
void ReadInstancePath(const std::string& path, platform::TtyIdentity& identity) {
  unsigned vendor = 0, product = 0;
  char serial[128] = {};
  // At least two fields means both ids were read; the serial stays empty when the third part is
  // absent, and %127[^\\] stops at the next backslash within the 128-byte buffer.
  if (std::sscanf(path.c_str(), "FTDIBUS\\VID_%4x+PID_%4x+%127[^\\]", &vendor, &product, serial) >= 2) {
    identity.usb = platform::UsbId{static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product)};
    identity.serial = serial;
  }
}

// First port with exactly that name, or nullptr when none is listed.
ListedPort* Find(std::vector<ListedPort>& ports, const std::string& name) {
  for (ListedPort& port : ports) {
    if (port.name == name) return &port;
  }
  return nullptr;
}

std::string UsbText(const std::optional<platform::UsbId>& usb) {
  // Four lower-case hex digits each, e.g. vendor 0x403 and product 0x6001 give "0403:6001".
  return usb ? platform::StrFormat("%04x:%04x", usb->vendor, usb->product) : std::string();
}

std::string Role(const ListedPort& port) {
  // A port that is both a candidate and a modem-mode handset is shown as a candidate.
  if (port.candidate) return "handset candidate";
  if (port.modemHandset) return "modem-mode handset";
  return "-";
}

}  // namespace

PortListing TakePortListing(const platform::RegistryProvider& registry, platform::Profile& profile,
                            const std::map<std::string, platform::TtyIdentity>& identities) {
  NoLog noLog;
  PortListing listing;
  for (const std::string& name : devlink::ListSerialPorts(registry, noLog)) {
    ListedPort port;
    port.name = name;
    // With the empty map of a .reg file, each port keeps a default identity.
    if (const auto it = identities.find(name); it != identities.end()) port.identity = it->second;
    listing.ports.push_back(std::move(port));
  }

  devlink::CPortDiscovery discovery;
  discovery.DiscoverPorts(registry, noLog);
  // One snapshot serves both the FTDI instance keys and the modem keys below.
  const platform::RegistryView view = registry.Snapshot(noLog);
  for (const devlink::port_info_s& candidate : discovery.Candidates()) {
    // Candidate names that the serial device map does not list are ignored.
    if (ListedPort* port = Find(listing.ports, candidate.port_name)) port->candidate = true;
  }
  for (const std::string& path : discovery.FTDIPortPathInfo()) {
    const std::string name = StringValue(view.OpenKey(kEnum + path + "\\Device Parameters"), "PortName");
    ListedPort* port = Find(listing.ports, name);
    // Instances whose PortName names no listed candidate are skipped; an identity the system
    // already gave keeps its USB ids instead of the ones parsed from the path.
    if (port == nullptr || !port->candidate) continue;
    port->ftdiInstance = path;
    if (!port->identity.usb) ReadInstancePath(path, port->identity);
  }

  // The modem keys the modem link searches, 0000 to 0099.
  for (int i = 0; i < modem::kModemKeyCount; ++i) {
    // The key name is the class key plus a zero-padded index, e.g. index 7 gives "...07".
    const RegistryKey* key = view.OpenKey(modem::kModemClassKey + platform::StrFormat("%02d", i));
    const std::string attachedTo = StringValue(key, "AttachedTo");
    if (attachedTo.empty()) continue;
    ListedPort* port = Find(listing.ports, attachedTo);
    if (port == nullptr) {
      // A modem the serial device map does not list: the modem link opens it all the same.
      port = &listing.ports.emplace_back();
      port->name = attachedTo;
    }
    port->modemDescription = StringValue(key, "DriverDesc");
    // Both fields are set on each match, so a later key attached to the same port overwrites the
    // earlier one's description and flag.
    port->modemHandset = modem::MatchKnownModem(port->modemDescription) != nullptr;
  }

  listing.rememberedPort = profile.GetString("COMPORT", "PORT", "");
  // The speed is read only with a remembered port; without one it stays 0.
  if (!listing.rememberedPort.empty()) listing.rememberedSpeed = profile.GetInt("COMPORT", "BAUDRATE", 0);
  return listing;
}

void PrintPortListing(std::FILE* out, const PortListing& listing, const std::string& source) {
  std::fprintf(out, "Serial ports (%s):\n", source.c_str());
  if (listing.ports.empty()) std::fprintf(out, "  none\n");
  for (const ListedPort& port : listing.ports) {
    // Name and role are padded to 14 and 19 columns so the identifying details line up.
    std::string line = platform::StrFormat("  %-14s %-19s", ui::Printable(port.name).c_str(), Role(port).c_str());
    const platform::TtyIdentity& id = port.identity;
    if (id.usb) line += " USB " + UsbText(id.usb);
    if (!id.serial.empty()) line += " serial " + ui::Printable(id.serial);
    if (!id.manufacturer.empty()) line += " \"" + ui::Printable(id.manufacturer) + "\"";
    if (!id.product.empty()) line += " \"" + ui::Printable(id.product) + "\"";
    // The modem description is left out when it repeats the product text already shown.
    if (!port.modemDescription.empty() && port.modemDescription != id.product) {
      line += " modem \"" + ui::Printable(port.modemDescription) + "\"";
    }
    if (!id.driver.empty()) line += " driver " + id.driver;
    std::fprintf(out, "%s\n", line.c_str());
  }
  if (listing.rememberedPort.empty()) {
    std::fprintf(out, "The settings remember no port yet.\n");
  } else {
    std::fprintf(out, "The settings remember %s at %d baud.\n", ui::Printable(listing.rememberedPort).c_str(),
                 listing.rememberedSpeed);
  }
}

nlohmann::ordered_json PortListingJson(const PortListing& listing) {
  nlohmann::ordered_json ports = nlohmann::ordered_json::array();
  for (const ListedPort& port : listing.ports) {
    const platform::TtyIdentity& id = port.identity;
    nlohmann::ordered_json entry{
        {"name", port.name},
        {"candidate", port.candidate},
        {"modem_handset", port.modemHandset},
        {"usb", id.usb ? nlohmann::ordered_json(UsbText(id.usb)) : nlohmann::ordered_json()},
    };
    const auto optional = [&entry](const char* key, const std::string& text) {
      // An empty text becomes null rather than "", matching the missing "usb" above.
      entry[key] = text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
    };
    optional("serial", id.serial);
    optional("product", id.product);
    optional("manufacturer", id.manufacturer);
    optional("driver", id.driver);
    optional("modem_description", port.modemDescription);
    optional("ftdi_instance", port.ftdiInstance);
    ports.push_back(std::move(entry));
  }
  nlohmann::ordered_json remembered;
  // Without a remembered port, "remembered" stays null.
  if (!listing.rememberedPort.empty()) {
    remembered = {{"port", listing.rememberedPort}, {"speed", listing.rememberedSpeed}};
  }
  return {{"ports", std::move(ports)}, {"remembered", std::move(remembered)}};
}

}  // namespace station
