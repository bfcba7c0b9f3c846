/*
 * Parses the textual USB id lists that configure the sysfs provider and picks the registry
 * provider. ParseUsbModemNames reuses ParseUsbIdList for the id part of each entry and demands
 * exactly one id there. MakeRegistryProvider prefers a .reg file, named by its argument or else by
 * an environment variable, and falls back to the system provider.
 */
#include "platform/registry_provider.h"

#include <cstdlib>

#include "hex_text.h"
#include "platform/files.h"

namespace platform {

namespace {

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool ParseHex16(std::string_view text, std::uint16_t& value) {
  std::uint32_t result = 0;
  // ParseHex is given a width of 4, and the result is narrowed to the 16 bits of a USB id.
  if (!ParseHex(text, 4, result)) return false;
  value = static_cast<std::uint16_t>(result);
  return true;
}

}  // namespace

// Hex pairs "vendor:product" separated by commas, e.g. "0403:6001, 1a86:7523" gives two ids; blank
// text gives an empty list, and a trailing comma leaves an empty item, which fails.
bool ParseUsbIdList(std::string_view text, std::vector<UsbId>& ids) {
  std::vector<UsbId> parsed;
  if (!Trim(text).empty()) {
    while (true) {
      const std::size_t comma = text.find(',');
      const std::string_view item = Trim(text.substr(0, comma));
      const std::size_t colon = item.find(':');
      UsbId id;
      if (colon == std::string_view::npos || !ParseHex16(item.substr(0, colon), id.vendor) ||
          !ParseHex16(item.substr(colon + 1), id.product)) {
        return false;
      }
      parsed.push_back(id);
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
  }
  // Assigned only once every item has parsed, so a false return leaves `ids` as it was.
  ids = std::move(parsed);
  return true;
}

// Entries "vendor:product=description" separated by semicolons, e.g. "0403:6001=Modem
// A;1a86:7523=B"; a blank description fails, while a trailing semicolon ends the loop and is
// accepted.
bool ParseUsbModemNames(std::string_view text, std::vector<UsbModemName>& names) {
  std::vector<UsbModemName> parsed;
  while (!Trim(text).empty()) {
    const std::size_t semicolon = text.find(';');
    const std::string_view item = text.substr(0, semicolon);
    const std::size_t equals = item.find('=');
    std::vector<UsbId> id;
    if (equals == std::string_view::npos || !ParseUsbIdList(item.substr(0, equals), id) || id.size() != 1 ||
        Trim(item.substr(equals + 1)).empty()) {
      return false;
    }
    parsed.push_back({id.front(), std::string(Trim(item.substr(equals + 1)))});
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  names = std::move(parsed);
  return true;
}

std::unique_ptr<RegistryProvider> MakeRegistryProvider(const std::string& registry_file,
                                                       std::vector<UsbId> ftdi_ids,
                                                       std::vector<UsbModemName> modem_names) {
  // An explicit file wins, then a non-empty environment variable; an empty variable counts as
  // unset.
  if (!registry_file.empty()) return std::make_unique<RegFileProvider>(PathFromUtf8(registry_file));
  const char* variable = std::getenv(kRegistryFileVariable);
  if (variable != nullptr && *variable != '\0') return std::make_unique<RegFileProvider>(PathFromUtf8(variable));
  return MakeSystemRegistryProvider(std::move(ftdi_ids), std::move(modem_names));
}

}  // namespace platform
