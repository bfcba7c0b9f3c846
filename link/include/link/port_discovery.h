#pragma once
// Port discovery: which serial ports may be the handset's. A port is a candidate when it
// exists now (the serial device map) and the handset's FTDI driver service has a device
// instance whose "PortName" is that port, compared exactly. The worker keeps the candidate
// list and probes its ports one by one; the port search marks the one that answered.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "platform/registry_provider.h"

namespace devlink {

// One candidate port.
struct port_info_s {
  std::uint8_t found = 0;      // set by the port search when a handset answered here
  std::string port_name;       // as the serial device map lists it, e.g. COM7 or ttyUSB0
  std::int32_t baud_rate = 0;  // the speed the handset answered at
};

// The most serial ports the device table and ListSerialPorts hold; further ones are left out.
inline constexpr std::size_t kMaxSerialPorts = 255;

// The candidate list and the working lists of discovery; the worker owns one.
class CPortDiscovery {
 public:
  // Empties every list, then refills them from a fresh snapshot of `registry`, logging each
  // step. Returns the number of candidates (the worker's m_comport_count).
  int DiscoverPorts(const platform::RegistryProvider& registry, platform::LogSink& log);

  // The upgrade reset: empties the candidate list and both string lists.
  void Clear();

  std::vector<port_info_s>& Candidates() { return m_candidates; }
  const std::vector<port_info_s>& Candidates() const { return m_candidates; }
  // Device instance paths the driver service lists.
  const std::vector<std::string>& FTDIPortPathInfo() const { return m_FTDIPortPathInfo; }
  // Port names found under those device instances.
  const std::vector<std::string>& FtdiPorts() const { return m_ftdiPorts; }

 private:
  void ReadSerialDeviceTable(const platform::RegistryView& view, platform::LogSink& log);
  void ReadDriverService(const platform::RegistryView& view, platform::LogSink& log);
  void ReadPortNames(const platform::RegistryView& view, platform::LogSink& log);
  void SearchPortName(const platform::RegistryKey& key, platform::LogSink& log);
  void MatchPorts(platform::LogSink& log);

  std::vector<port_info_s> m_candidates;
  std::vector<std::string> m_serialDevices;  // the serial device table, in registry order
  std::vector<std::string> m_FTDIPortPathInfo;
  std::vector<std::string> m_ftdiPorts;
};

// The mark of the port search: while the port is not fixed yet, the candidate under test
// (attempt mod count) is marked found at the current speed. Does nothing for an attempt that
// names no entry of the list (no candidates).
void MarkCandidatePort(std::vector<port_info_s>& candidates, bool bPortFixed, int nCurConnectRetry,
                       int comport_count, int nBaudRate);

// The serial ports that exist now, for the port setup dialog, ordered by port number: the
// decimal number after the first three characters of the name (COM12 gives 12; 0 when no
// digit follows there). At most kMaxSerialPorts names.
std::vector<std::string> ListSerialPorts(const platform::RegistryProvider& registry,
                                         platform::LogSink& log);

}  // namespace devlink
