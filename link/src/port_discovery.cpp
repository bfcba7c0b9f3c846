#include "link/port_discovery.h"

#include <climits>
#include <optional>
#include <string_view>

#include "platform/format.h"

namespace devlink {

namespace {

using platform::COLORREF;
using platform::RegistryKey;
using platform::RegistryValue;

constexpr const char* kSerialComm = "HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char* kDriverService =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI";
constexpr const char* kEnum = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\";

// Read limits, in the registry's own units: names in characters, data in bytes of UTF-16
// text with its terminator. A name or data that does not fit cannot be read.
constexpr std::size_t kMaxNameChars = 260;
constexpr std::size_t kMaxDeviceMapDataBytes = 260;
constexpr std::size_t kMaxDataBytes = 256;

std::size_t Utf16Units(std::string_view utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a lead byte starts a character
    if ((byte & 0xF8) == 0xF0) ++units;  // four-byte characters take a surrogate pair
  }
  return units;
}

bool NameReadable(std::string_view name) { return Utf16Units(name) <= kMaxNameChars; }

// The value's name and string data, when both can be read within the data limit. Only
// string values have string data.
std::optional<std::string> ReadStringValue(const RegistryValue& value, std::size_t max_data_bytes) {
  if (!NameReadable(value.name) || value.type != RegistryValue::Type::kString) return std::nullopt;
  if ((Utf16Units(value.text) + 1) * 2 > max_data_bytes) return std::nullopt;
  return value.text;
}

void LogLine(platform::LogSink& log, const std::string& text, COLORREF colour = platform::kColourBlack) {
  log.Log(text, colour, platform::LOG_PLAIN);
}

// The serial ports the device map lists, in its order, up to the first value that cannot be
// read, at most kMaxSerialPorts.
std::vector<std::string> ReadDeviceMap(const platform::RegistryView& view) {
  std::vector<std::string> names;
  const RegistryKey* key = view.OpenKey(kSerialComm);
  if (key == nullptr) return names;
  for (std::size_t i = 0; i < key->ValueCount() && names.size() < kMaxSerialPorts; ++i) {
    auto data = ReadStringValue(key->Value(i), kMaxDeviceMapDataBytes);
    if (!data) break;
    names.push_back(std::move(*data));
  }
  return names;
}

// The number after the first three characters, read as a C library atoi would.
long long PortNumber(std::string_view name) {
  if (name.size() <= 3) return 0;
  std::string_view text = name.substr(3);
  while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) {
    text.remove_prefix(1);
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long long number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    if (number > INT_MAX) number = INT_MAX;
  }
  return negative ? -number : number;
}

}  // namespace

void CPortDiscovery::Clear() {
  m_candidates.clear();
  m_serialDevices.clear();
  m_FTDIPortPathInfo.clear();
  m_ftdiPorts.clear();
}

int CPortDiscovery::DiscoverPorts(const platform::RegistryProvider& registry, platform::LogSink& log) {
  const platform::RegistryView view = registry.Snapshot(log);
  ReadSerialDeviceTable(view, log);
  m_candidates.clear();
  m_ftdiPorts.clear();
  m_FTDIPortPathInfo.clear();
  ReadDriverService(view, log);
  ReadPortNames(view, log);
  MatchPorts(log);
  return static_cast<int>(m_candidates.size());
}

void CPortDiscovery::ReadSerialDeviceTable(const platform::RegistryView& view, platform::LogSink& log) {
  m_serialDevices = ReadDeviceMap(view);
  for (const std::string& name : m_serialDevices) {
    LogLine(log, platform::StrFormat("found %s port\n", name.c_str()));
  }
}

void CPortDiscovery::ReadDriverService(const platform::RegistryView& view, platform::LogSink& log) {
  const RegistryKey* service = view.OpenKey(kDriverService);
  if (service != nullptr) {
    for (std::size_t i = 0; i < service->SubkeyCount(); ++i) {
      const RegistryKey& subkey = service->Subkey(i);
      if (!NameReadable(subkey.Name())) continue;
      LogLine(log, platform::StrFormat("FTSER2K_QV_VZ\\%s : \n", subkey.Name().c_str()));
      for (std::size_t v = 0; v < subkey.ValueCount(); ++v) {
        const RegistryValue& value = subkey.Value(v);
        auto data = ReadStringValue(value, kMaxDataBytes);
        if (!data || platform::RegistryNamesEqual(value.name, "Count") ||
            platform::RegistryNamesEqual(value.name, "NextInstance")) {
          continue;
        }
        LogLine(log, platform::StrFormat("ADD FTDIPortPathInfo list - %s\n", data->c_str()));
        m_FTDIPortPathInfo.push_back(std::move(*data));
      }
    }
  }
  LogLine(log, platform::StrFormat("found in Registry, FTDI %d port\n",
                                   static_cast<int>(m_FTDIPortPathInfo.size())));
  for (const std::string& path : m_FTDIPortPathInfo) {
    LogLine(log, platform::StrFormat("%s\n", path.c_str()));
  }
}

void CPortDiscovery::ReadPortNames(const platform::RegistryView& view, platform::LogSink& log) {
  for (const std::string& path : m_FTDIPortPathInfo) {
    const RegistryKey* instance = view.OpenKey(kEnum + path);
    if (instance == nullptr) continue;
    // The instance key's own values are not looked at, only its subkeys.
    for (std::size_t i = 0; i < instance->SubkeyCount(); ++i) {
      const RegistryKey& subkey = instance->Subkey(i);
      if (NameReadable(subkey.Name())) SearchPortName(subkey, log);
    }
  }
  LogLine(log, platform::StrFormat("found FTDI %d port\n", static_cast<int>(m_ftdiPorts.size())));
  for (const std::string& name : m_ftdiPorts) {
    LogLine(log, platform::StrFormat("%s\n", name.c_str()));
  }
}

// Depth first: the key's first readable "PortName" ends its search; only a key without one
// has its subkeys searched, except a subkey named "Properties".
void CPortDiscovery::SearchPortName(const RegistryKey& key, platform::LogSink& log) {
  for (std::size_t i = 0; i < key.ValueCount(); ++i) {
    const RegistryValue& value = key.Value(i);
    auto data = ReadStringValue(value, kMaxDataBytes);
    if (data && platform::RegistryNamesEqual(value.name, "PortName")) {
      LogLine(log, platform::StrFormat("@@ADD FTDI list - %s\n", data->c_str()), platform::kColourError);
      m_ftdiPorts.push_back(std::move(*data));
      return;
    }
  }
  for (std::size_t i = 0; i < key.SubkeyCount(); ++i) {
    const RegistryKey& subkey = key.Subkey(i);
    if (!NameReadable(subkey.Name())) continue;
    if (platform::RegistryNamesEqual(subkey.Name(), "Properties")) {
      LogLine(log, platform::StrFormat("%s\n", subkey.Name().c_str()));
      continue;
    }
    SearchPortName(subkey, log);
  }
}

void CPortDiscovery::MatchPorts(platform::LogSink& log) {
  for (const std::string& name : m_serialDevices) {
    for (const std::string& ftdi : m_ftdiPorts) {
      if (name != ftdi) continue;  // exact, letter case included
      LogLine(log, platform::StrFormat("found match FTDI-current port %s port\n", name.c_str()));
      m_candidates.push_back(port_info_s{0, name, 0});
      break;
    }
  }
  LogLine(log, platform::StrFormat("search complete %d port\n", static_cast<int>(m_candidates.size())));
  for (const port_info_s& candidate : m_candidates) {
    LogLine(log, platform::StrFormat("%s\n", candidate.port_name.c_str()));
  }
}

void MarkCandidatePort(std::vector<port_info_s>& candidates, bool bPortFixed, int nCurConnectRetry,
                       int comport_count, int nBaudRate) {
  if (bPortFixed || comport_count <= 0 || nCurConnectRetry < 0) return;
  const auto index = static_cast<std::size_t>(nCurConnectRetry % comport_count);
  if (index >= candidates.size()) return;
  candidates[index].found = 1;
  candidates[index].baud_rate = nBaudRate;
}

std::vector<std::string> ListSerialPorts(const platform::RegistryProvider& registry,
                                         platform::LogSink& log) {
  std::vector<std::string> names = ReadDeviceMap(registry.Snapshot(log));
  // Exchange sort by port number: position i is compared with every later position in turn.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (PortNumber(names[j]) < PortNumber(names[i])) std::swap(names[i], names[j]);
    }
  }
  return names;
}

}  // namespace devlink
