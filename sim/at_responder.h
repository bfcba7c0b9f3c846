// The handset's AT command interpreter: one command line in, the reply and what the
// handset does next out.
#pragma once

#include <string>

#include "options.h"

namespace vzsim {

// Where the handset is in its life between power-on and the end of the download.
enum class HandsetPhase {
  Normal,          // AT dialogue at the answered speeds
  DownloadSwitch,  // after "OK" to AT+MMI="USB_DOWNLOAD"; listens at 460800
  Upgrade,         // after "+UPAPP"; waits for AT+UPGRADE
  Loader,          // after "+START": frames only
};

struct AtAction {
  std::string reply;           // bytes to send (may be empty)
  bool reset_after = false;    // reset (re-enumerate) after sending the reply
  bool nvm_build = false;      // AT+MMI="NVM_BUILD" came
};

class AtResponder {
 public:
  explicit AtResponder(const SimOptions& options) : options_(options) {}

  // `command` is the line without its carriage return.
  AtAction handle(const std::string& command);

  HandsetPhase phase() const { return phase_; }
  // The handset rebooted into normal mode.
  void reboot() { phase_ = HandsetPhase::Normal; }

 private:
  const SimOptions& options_;
  HandsetPhase phase_ = HandsetPhase::Normal;
  unsigned resets_done_ = 0;  // resets in the download switch so far
  bool upgrade_error_done_ = false;
};

}  // namespace vzsim
