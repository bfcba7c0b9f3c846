#pragma once
// The terminal (a console on Windows) behind the standard streams of a terminal program.
#include <vector>

namespace platform {

// The standard stream `fd` (0, 1 or 2) is a terminal.
bool IsTerminal(int fd);

// Waits until standard input has something to read or `answerFd` (from
// InterruptWatch::BeginQuestion; < 0 for none) is readable. True when the answer came first.
bool WaitForInputOrAnswer(int answerFd);

// Points each of the standard streams `fds` at the null device: a terminal that has gone is
// neither read nor written any more.
void DetachStreams(const std::vector<int>& fds);

}  // namespace platform
