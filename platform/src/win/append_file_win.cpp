// A handle with FILE_APPEND_DATA (and no FILE_WRITE_DATA): the system puts each write at the
// end of the file as it is then. Where that end is looked up apart from the write (Wine does
// so, and a network share may), two appenders at once can write over each other's line; a
// lock on one byte far past any data makes the appenders of this file take turns. The file
// is shared for reading, appending and deleting, so that two stations can keep one record
// and a reader can follow it.
#include "platform/append_file.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/files.h"

#include "win32_error.h"

namespace platform {

namespace {

// The byte whose lock the appenders take turns by; no file grows that far.
constexpr DWORD kTurnOffsetLow = 0xFFFFFFFE;
constexpr DWORD kTurnOffsetHigh = 0x7FFFFFFF;

}  // namespace

struct AppendFile::Native {
  std::FILE* file = nullptr;  // written to only through its handle, one write a line
  HANDLE handle = INVALID_HANDLE_VALUE;

  void Close() {
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    handle = INVALID_HANDLE_VALUE;
  }
};

AppendFile::AppendFile() : native_(std::make_unique<Native>()) {}

AppendFile::~AppendFile() { native_->Close(); }

bool AppendFile::Open(const std::string& path, std::string& error, const std::string& what) {
  native_->Close();
  // The rule of every file we append to: see OpenOwnFileToAppend, whose handle may only
  // append (a link is opened as itself and refused, its target never written).
  AppendRefusal refusal = AppendRefusal::None;
  std::string reason;
  native_->file = OpenOwnFileToAppend(path, refusal, reason);
  if (native_->file == nullptr) {
    error = AppendRefusalText(refusal, reason, what);
    return false;
  }
  native_->handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(native_->file)));
  return true;
}

bool AppendFile::Append(std::string_view line, std::string& error) {
  if (native_->handle == INVALID_HANDLE_VALUE) {
    error = "the file is not open";
    return false;
  }
  OVERLAPPED turn{};
  turn.Offset = kTurnOffsetLow;
  turn.OffsetHigh = kTurnOffsetHigh;
  // Waits for another appender's write; a process that ends loses its lock.
  if (!::LockFileEx(native_->handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn)) {
    error = win::SystemMessage(::GetLastError());
    return false;
  }
  DWORD written = 0;
  const bool wrote = ::WriteFile(native_->handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  const DWORD reason = wrote ? ERROR_HANDLE_DISK_FULL : ::GetLastError();
  ::UnlockFileEx(native_->handle, 0, 1, 0, &turn);
  if (wrote && written == line.size()) return true;
  // A handle that may only append cannot take a part back.
  error = win::SystemMessage(reason);
  return false;
}

}  // namespace platform
