// The Windows serial device's decisions below the Win32 calls: the line settings as a DCB,
// the DSR line from a modem status, and what a finished line-event wait means. A pseudo-
// terminal under Wine has no modem lines, so this is where DSR handling is tested.
#include <gtest/gtest.h>

#include "comm_settings.h"

namespace {

using platform::FlowControl;
using platform::LineSettings;
using platform::win::CommWaitMeaning;
using platform::win::CommWaitResult;

// Each case starts from a DCB with XON/XOFF, error-character replacement and abort-on-error
// already set, then expects ApplyLineSettings to copy the speed and byte size, turn the parity and
// stop-bit choices into the Win32 constants, set fBinary, and tie CTS output flow and the RTS
// handshake to FlowControl::RtsCts alone.
TEST(CommLineSettings, SpeedsAreExactAndTheLineRawAndBinary) {
  struct Case {
    LineSettings settings;
    BYTE parity;
    BYTE stopBits;
    bool handshake;
  };
  // Three of the four speeds are not among the usual rates up to 115200, so BaudRate must hold
  // exactly the number given; the byte sizes cover 8, 7 and the smallest accepted, 5.
  const Case cases[] = {
      {{115200, 8, "NONE", 1, FlowControl::RtsCts}, NOPARITY, ONESTOPBIT, true},
      {{460800, 8, "EVEN", 2, FlowControl::RtsCts}, EVENPARITY, TWOSTOPBITS, true},
      {{921600, 7, "ODD", 1, FlowControl::None}, ODDPARITY, ONESTOPBIT, false},
      {{250000, 5, "NONE", 2, FlowControl::None}, NOPARITY, TWOSTOPBITS, false},
  };
  for (const Case& c : cases) {
    // The four speeds are distinct, so labelling a failure with the speed names its case.
    SCOPED_TRACE(c.settings.speed);
    DCB dcb{};
    dcb.fOutX = dcb.fInX = dcb.fErrorChar = dcb.fAbortOnError = TRUE;  // what another program left
    ASSERT_TRUE(platform::win::ApplyLineSettings(dcb, c.settings));
    EXPECT_EQ(dcb.BaudRate, c.settings.speed);
    EXPECT_EQ(dcb.ByteSize, c.settings.byteSize);
    EXPECT_EQ(dcb.Parity, c.parity);
    // fParity follows the choice: EVEN or ODD expect it on, NONE expects it off.
    EXPECT_EQ(dcb.fParity, c.parity != NOPARITY);
    EXPECT_EQ(dcb.StopBits, c.stopBits);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_EQ(dcb.fOutxCtsFlow, c.handshake);
    // Without RtsCts, RTS is expected held on with RTS_CONTROL_ENABLE rather than driven by the
    // handshake, and DTR is expected enabled in every case.
    EXPECT_EQ(dcb.fRtsControl, c.handshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE);
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    // The first four flags were set on entry, so this proves the call overwrites them;
    // fOutxDsrFlow started off and must stay off.
    EXPECT_FALSE(dcb.fOutX || dcb.fInX || dcb.fErrorChar || dcb.fAbortOnError || dcb.fOutxDsrFlow);
  }
}

// A parity name outside the known ones (MARK) and a stop-bit count other than 1 or 2 (3) still
// return true, but the DCB keeps the MARKPARITY and ONE5STOPBITS it already had.
TEST(CommLineSettings, UnknownParityAndStopBitsLeaveTheLineAsItIsAndBadByteSizesAreRefused) {
  DCB dcb{};
  dcb.Parity = MARKPARITY;
  dcb.StopBits = ONE5STOPBITS;
  ASSERT_TRUE(platform::win::ApplyLineSettings(dcb, {115200, 8, "MARK", 3, FlowControl::RtsCts}));
  EXPECT_EQ(dcb.Parity, MARKPARITY);
  EXPECT_EQ(dcb.StopBits, ONE5STOPBITS);
  // Sizes 4 and 9, just outside the accepted 5 to 8, and 0 each return false, and BaudRate still
  // being 0 shows that a refused call does not go on to set the speed.
  for (int size : {4, 9, 0}) {
    DCB untouched{};
    EXPECT_FALSE(platform::win::ApplyLineSettings(untouched, {115200, size, "NONE", 1, FlowControl::RtsCts})) << size;
    EXPECT_EQ(untouched.BaudRate, 0u);
  }
}

// The DSR bit counts only when the first argument says the device has modem lines; CTS and RLSD
// bits alone give false, and without modem lines the answer is nullopt even with MS_DSR_ON set.
TEST(CommDsr, FromTheModemStatusOrNothingWithoutModemLines) {
  EXPECT_EQ(platform::win::DsrFromModemStatus(true, MS_DSR_ON | MS_CTS_ON), true);
  EXPECT_EQ(platform::win::DsrFromModemStatus(true, MS_CTS_ON | MS_RLSD_ON), false);
  EXPECT_EQ(platform::win::DsrFromModemStatus(false, MS_DSR_ON), std::nullopt);
}

TEST(CommWait, WhatAFinishedWaitMeans) {
  // kNoDsr is a mask without DSR events, so the same unsupported wait that asks to drop DSR events
  // under kAll has nothing left to drop and must end as kFailed.
  constexpr DWORD kAll = platform::win::kLineEvents;
  constexpr DWORD kNoDsr = EV_RXCHAR | EV_ERR;
  struct Case {
    const char* label;
    CommWaitResult result;
    DWORD mask;
    CommWaitMeaning meaning;
  };
  // Taken together, the cases fix an order: bytes still queued make the wait readable even when it
  // failed or DSR also changed; a queue that cannot be read means the device is gone, even after a
  // completed wait; an aborted wait or an event with nothing queued is retried.
  const Case cases[] = {
      {"bytes arrived", {true, 0, EV_RXCHAR, true, 0, 12}, kAll, CommWaitMeaning::kReadable},
      {"bytes queued though the wait failed", {false, ERROR_OPERATION_ABORTED, 0, true, 0, 3}, kAll,
       CommWaitMeaning::kReadable},
      {"DSR dropped: the cable or the handset", {true, 0, EV_DSR, true, 0, 0}, kAll, CommWaitMeaning::kLineChanged},
      {"DSR with bytes: the bytes first", {true, 0, EV_DSR | EV_RXCHAR, true, 0, 5}, kAll, CommWaitMeaning::kReadable},
      {"a line error", {true, 0, EV_ERR, true, 0, 0}, kAll, CommWaitMeaning::kLineChanged},
      {"an event without bytes left", {true, 0, EV_RXCHAR, true, 0, 0}, kAll, CommWaitMeaning::kRetry},
      {"a device that cannot wait for DSR", {false, ERROR_NOT_SUPPORTED, 0, true, 0, 0}, kAll,
       CommWaitMeaning::kDropDsrEvents},
      {"nor without DSR", {false, ERROR_NOT_SUPPORTED, 0, true, 0, 0}, kNoDsr, CommWaitMeaning::kFailed},
      {"a wait ended by the device", {false, ERROR_OPERATION_ABORTED, 0, true, 0, 0}, kAll, CommWaitMeaning::kRetry},
      {"the device gone: its queues cannot be read", {false, ERROR_BROKEN_PIPE, 0, false, ERROR_NOT_READY, 0}, kAll,
       CommWaitMeaning::kGone},
      {"gone after a completed wait", {true, 0, EV_DSR, false, ERROR_ACCESS_DENIED, 0}, kAll, CommWaitMeaning::kGone},
      {"another failure", {false, ERROR_INVALID_HANDLE, 0, true, 0, 0}, kAll, CommWaitMeaning::kFailed},
  };
  for (const Case& c : cases) {
    // The label is streamed into the failure message, so a failing case names itself.
    EXPECT_EQ(platform::win::InterpretCommWait(c.result, c.mask), c.meaning) << c.label;
  }
}

}  // namespace
