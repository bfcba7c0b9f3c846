/*
 * Fills a DCB from line settings and turns a finished line-event wait into one meaning for the
 * port's event thread, all without a device.
 */
#include "comm_settings.h"

namespace platform::win {

bool ApplyLineSettings(DCB& dcb, const LineSettings& settings) {
  // Rejected before any field is written, so false leaves the DCB untouched.
  if (settings.byteSize < 5 || settings.byteSize > 8) return false;
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = settings.speed;
  dcb.ByteSize = static_cast<BYTE>(settings.byteSize);
  if (settings.parity == "NONE") {
    dcb.Parity = NOPARITY;
    dcb.fParity = FALSE;
  } else if (settings.parity == "EVEN") {
    dcb.Parity = EVENPARITY;
    dcb.fParity = TRUE;
  } else if (settings.parity == "ODD") {
    dcb.Parity = ODDPARITY;
    dcb.fParity = TRUE;
  }
  if (settings.stopBits == 1) dcb.StopBits = ONESTOPBIT;
  if (settings.stopBits == 2) dcb.StopBits = TWOSTOPBITS;
  dcb.fBinary = TRUE;
  const bool handshake = settings.flow == FlowControl::RtsCts;
  dcb.fOutxCtsFlow = handshake ? TRUE : FALSE;
  // Without handshake, RTS is simply held on.
  dcb.fRtsControl = handshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  // With fAbortOnError off, a line error does not halt reads and writes until ClearCommError.
  dcb.fAbortOnError = FALSE;
  return true;
}

std::optional<bool> DsrFromModemStatus(bool callSucceeded, DWORD modemStatus) {
  if (!callSucceeded) return std::nullopt;
  return (modemStatus & MS_DSR_ON) != 0;
}

CommWaitMeaning InterpretCommWait(const CommWaitResult& result, DWORD mask) {
  // Bytes count first: what arrived before a failure is still read.
  if (result.queuesReadable && result.queuedBytes > 0) return CommWaitMeaning::kReadable;
  // Reached only with nothing queued: a failed ClearCommError then means gone, whatever the wait
  // reported.
  if (!result.queuesReadable) return CommWaitMeaning::kGone;
  if (result.completed) {
    if ((result.events & (EV_DSR | EV_ERR)) != 0) return CommWaitMeaning::kLineChanged;
    // A completed wait reporting only EV_RXCHAR, with zero bytes queued, lands here.
    return CommWaitMeaning::kRetry;
  }
  switch (result.error) {
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
      // A mask still holding EV_DSR is retried without it. Once it is dropped, the same error is a
      // plain failure.
      if ((mask & EV_DSR) != 0) return CommWaitMeaning::kDropDsrEvents;
      return CommWaitMeaning::kFailed;
    // Ended by the mask being set again, or by the device when bytes came (Wine does that).
    case ERROR_OPERATION_ABORTED: return CommWaitMeaning::kRetry;
    default: return CommWaitMeaning::kFailed;
  }
}

}  // namespace platform::win
