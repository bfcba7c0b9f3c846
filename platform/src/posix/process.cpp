#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int CurrentProcessId() { return static_cast<int>(::getpid()); }

bool ProcessRuns(int pid) {
  if (pid <= 0) return false;
  // Signal 0 only asks; another user's process answers EPERM.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace platform
