/*
 * Reports this process's id, whether another process id still exists, and the CPU time this
 * process has used, in milliseconds.
 */
#include "platform/process.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int CurrentProcessId() { return static_cast<int>(::getpid()); }

bool ProcessRuns(int pid) {
  // kill() with 0 or a negative pid targets process groups, so those never count.
  if (pid <= 0) return false;
  // Signal 0 only asks; another user's process answers EPERM.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long long ProcessCpuMilliseconds() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  const auto ms = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace platform
