/*
 * Reports on processes through the Win32 API: the current process's id, whether a given id still
 * runs, and the CPU time the current process has spent.
 */
#include <windows.h>

#include "platform/process.h"

namespace platform {

int CurrentProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

bool ProcessRuns(int pid) {
  if (pid <= 0) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Another user's process may not be opened, but it is there.
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD exitCode = 0;
  const bool running = ::GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

long long ProcessCpuMilliseconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  const auto ms = [](const FILETIME& t) {
    // FILETIME counts 100-nanosecond units in two 32-bit halves, so dividing by 10000 gives
    // milliseconds: 25,000,000 units (2.5 s) become 2500 ms.
    return static_cast<long long>(((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000);
  };
  return ms(kernel) + ms(user);
}

}  // namespace platform
