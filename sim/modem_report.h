// What the modem handset saw, written as a JSON report (see the --help text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "modem_at_responder.h"
#include "modem_flash.h"
#include "sim_report.h"

namespace vzsim {

struct ModemReadRecord {
  uint32_t address = 0;
  uint32_t length = 0;
};

struct ModemBadPacket {
  ModemPacket packet;
  std::string reason;
};

// ignored_bytes: packets sent to the handset in MMI mode.
struct ModemReport : HeardRecord {
  std::vector<ModemMode> restarts;
  std::vector<ModemReadRecord> reads;
  std::vector<ModemBadPacket> bad_packets;
  std::optional<std::vector<unsigned char>> head;  // the last head received
  unsigned heads = 0;
  bool dir_erase = false;
  bool sys_reset = false;
  bool usb_download = false;

  // The report as JSON text, with the mode at the end and what the flash loader was given.
  std::string to_json(ModemMode mode, const ModemFlash& flash) const;
};

}  // namespace vzsim
