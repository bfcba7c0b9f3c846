/*
 * Maps Windows error codes to errno values, converts text between UTF-8 and UTF-16 for the wide
 * API, and fetches the system's message for an error. Both conversions first ask the API for the
 * length they need and then fill a buffer of exactly that size.
 */
#include "win32_error.h"

#include <cerrno>

namespace platform::win {

// Several Windows codes share one errno value, and any code not listed maps to EIO.
int ErrnoFromWin32(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST: return ENOENT;
    case ERROR_PATH_NOT_FOUND: return ENOTDIR;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    // A COM port that another program holds is refused with "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return ENOTTY;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_OPERATION_ABORTED: return ECANCELED;
    case ERROR_TIMEOUT:
    // WAIT_TIMEOUT comes from the wait functions and ERROR_TIMEOUT from other calls; both map to
    // ETIMEDOUT.
    case WAIT_TIMEOUT: return ETIMEDOUT;
    default: return EIO;  // a vanished device: not ready, broken pipe, bad command, ...
  }
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The length is passed explicitly, so no terminator is counted. A failed size query returns 0
  // and gives an empty result.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
  // through `&text`, which is why the cast is needed and why LocalFree follows.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // When there is no system text, for example for error 5, the message becomes "error 5".
  std::wstring message = n > 0 ? std::wstring(text, n) : L"error " + std::to_wstring(error);
  if (text != nullptr) ::LocalFree(text);
  // This strips the trailing CR, LF and full stops, so "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
    message.pop_back();
  }
  return Narrow(message);
}

}  // namespace platform::win
