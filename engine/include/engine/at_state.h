#pragma once
// The states of the AT dialogue (m_nAtState), with the numbers the log and the handset's
// traces know them by.

enum class AtState : int {
  WaitOpeningOk = 0,         // "OK" to the opening command
  WaitHardwareVersion = 1,   // the hardware-version line
  WaitHardwareOk = 2,        // "OK" after it
  WaitSoftwareVersion = 5,   // the software-version line
  WaitSoftwareOk = 6,        // "OK" after it
  WaitDownloadOk = 10,       // "OK" to AT+MMI="USB_DOWNLOAD"
  WaitUpapp = 11,            // "+UPAPP"
  WaitStart = 12,            // "+START" after AT+UPGRADE
  Transfer = 13,             // the image transfer
  WaitSystemVersion = 25,    // the system-version line
  WaitNvVersion = 26,        // the NV-version line
  WaitRebootedOk = 28,       // "OK" from the rebooted handset (NV rebuild)
};

// The state's name, for our own log lines and for tests.
constexpr const char* AtStateName(AtState state) {
  switch (state) {
    case AtState::WaitOpeningOk: return "WaitOpeningOk";
    case AtState::WaitHardwareVersion: return "WaitHardwareVersion";
    case AtState::WaitHardwareOk: return "WaitHardwareOk";
    case AtState::WaitSoftwareVersion: return "WaitSoftwareVersion";
    case AtState::WaitSoftwareOk: return "WaitSoftwareOk";
    case AtState::WaitDownloadOk: return "WaitDownloadOk";
    case AtState::WaitUpapp: return "WaitUpapp";
    case AtState::WaitStart: return "WaitStart";
    case AtState::Transfer: return "Transfer";
    case AtState::WaitSystemVersion: return "WaitSystemVersion";
    case AtState::WaitNvVersion: return "WaitNvVersion";
    case AtState::WaitRebootedOk: return "WaitRebootedOk";
  }
  return "unknown";
}

// The download switch: from AT+MMI="USB_DOWNLOAD" until "+UPAPP". A reset of the handset (its
// port gone and back) belongs to it there, and is no removed cable.
constexpr bool InDownloadSwitch(AtState state) { return state == AtState::WaitDownloadOk || state == AtState::WaitUpapp; }
