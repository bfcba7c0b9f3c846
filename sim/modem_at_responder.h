// The modem handset's command lines: its answers in MMI mode and in its flash loader, and
// what a command makes it do.
#pragma once

#include <string>

#include "options.h"

namespace vzsim {

enum class ModemMode { Mmi, Loader };

// "mmi" or "loader", as the report names the modes.
const char* modem_mode_name(ModemMode mode);

struct ModemAtAction {
  std::string reply;
  bool restart = false;        // after the reply: into the loader from MMI mode, back from the loader
  bool usb_download = false;   // AT+MMI="USB_DOWNLOAD" in MMI mode
  bool dir_erase = false;      // AT+MMI="USB_DIR_ERASE" in the loader
  bool sys_reset = false;      // AT+SYSReset in the loader
};

// `command` is the line without its end.
ModemAtAction modem_at_answer(const ModemOptions& options, ModemMode mode, const std::string& command);

// The answer to AT+SYSVer, laid out at the fixed offsets the product reads.
std::string modem_sysver_answer(const ModemOptions& options);

}  // namespace vzsim
