// What the simulated handset saw, written as a JSON report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download_loader.h"

namespace vzsim {

struct AtRecord {
  std::string command;
  unsigned speed = 0;
};

class JsonWriter;

// What either handset heard: the scenario's outcome, the AT commands, the line speeds and the
// bytes it could not take.
struct HeardRecord {
  std::string outcome = "stopped";
  std::vector<AtRecord> at_commands;
  std::vector<unsigned> speeds_seen;
  uint64_t ignored_bytes = 0;

  void saw_speed(unsigned speed);
  // Their members of the report, after its personality.
  void write_heard(JsonWriter& json) const;
};

struct SimReport : HeardRecord {
  unsigned resets = 0;
  unsigned reboots = 0;
  unsigned upgrades_completed = 0;
  unsigned swaps = 0;  // handsets swapped on the cable
  bool nv_rebuild_needed = false;
  bool nvm_build = false;

  // The report as JSON text, with what the loader received.
  std::string to_json(const DownloadLoader& loader) const;
};

// Lower-case hex SHA-256 of the bytes.
std::string sha256_hex(const std::vector<unsigned char>& data);

// Writes `text` to `path` through a temporary file and a rename.
bool write_file_atomically(const std::string& path, const std::string& text, std::string& error);

}  // namespace vzsim
