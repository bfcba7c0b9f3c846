/*
 * Thin POSIX terminal helpers: a terminal test, a blocking wait on standard input and an optional
 * second descriptor, and pointing chosen descriptors at /dev/null.
 */
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool TerminalTakesEscapes(int fd) { return IsTerminal(fd); }

bool WaitForInputOrAnswer(int answerFd) {
  pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {answerFd, POLLIN, 0}};
  // A negative answerFd leaves only standard input watched, so the result is then always false.
  while (::poll(waits, answerFd >= 0 ? 2 : 1, -1) < 0) {
  }
  return (waits[1].revents & POLLIN) != 0;
}

void DetachStreams(const std::vector<int>& fds) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  // Flushed first so buffered stdio output still reaches the old targets before dup2 replaces
  // them.
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd : fds) ::dup2(null, fd);
  ::close(null);
}

}  // namespace platform
