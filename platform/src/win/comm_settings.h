#pragma once
// The decisions of the Windows serial device that need no device: the line settings as a DCB,
// the DSR line from a modem status, and what a finished line-event wait means. The device
// (serial_device_win.cpp) makes the Win32 calls and hands their results here, so that the
// handling of DSR, which a pseudo-terminal under Wine cannot show, is tested without one.
#include <windows.h>

#include <optional>

#include "platform/serial_device.h"

namespace platform::win {

// The events a wait asks for: received bytes, DSR changes, line errors.
inline constexpr DWORD kLineEvents = EV_RXCHAR | EV_DSR | EV_ERR;

// Raw binary line: the speed, byte size, parity and stop bits asked for (parity and stop bits
// left as they are for texts and values the engine does not use), RTS/CTS or no handshake,
// DTR held on, no XON/XOFF, no error characters. False for a byte size outside 5..8.
bool ApplyLineSettings(DCB& dcb, const LineSettings& settings);

// The DSR line from GetCommModemStatus: nothing when the call failed (a device without modem
// lines, as a pseudo-terminal under Wine).
std::optional<bool> DsrFromModemStatus(bool callSucceeded, DWORD modemStatus);

// What a line-event wait that ended means for the port's event thread.
struct CommWaitResult {
  bool completed = false;  // WaitCommEvent (or its overlapped result) succeeded
  DWORD error = 0;         // its error when it did not
  DWORD events = 0;        // the events it reported when it did
  bool queuesReadable = false;  // ClearCommError after it succeeded
  DWORD queuesError = 0;        // ClearCommError's error when it did not
  std::size_t queuedBytes = 0;  // bytes waiting to be read
};
enum class CommWaitMeaning {
  kReadable,       // bytes are waiting
  kLineChanged,    // DSR or an error changed: the caller looks at the lines
  kRetry,          // nothing happened that matters (a wait that ended without cause)
  kDropDsrEvents,  // the device cannot wait for DSR: wait again without it
  kGone,           // the device has gone (unplugged, the handset reset, the peer closed)
  kFailed,         // the wait failed for another reason
};
CommWaitMeaning InterpretCommWait(const CommWaitResult& result, DWORD mask);

}  // namespace platform::win
