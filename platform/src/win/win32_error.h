#pragma once
// Windows system errors as SerialStatus values, and UTF-8 <-> UTF-16 for the wide API.
#include <windows.h>

#include <string>

#include "platform/serial_device.h"

namespace platform::win {

// The errno value a log line names for a Windows error (the number itself stays the code).
int ErrnoFromWin32(DWORD error);

inline SerialStatus FromWin32(DWORD error) { return {static_cast<int>(error), ErrnoFromWin32(error)}; }
inline SerialStatus LastError() { return FromWin32(::GetLastError()); }

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// The system's text for a Windows error, without its closing full stop.
std::string SystemMessage(DWORD error);

}  // namespace platform::win
