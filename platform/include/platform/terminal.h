#pragma once
// The terminal (a console on Windows) behind the standard streams of a terminal program.
#include <vector>

namespace platform {

// The standard stream `fd` (0, 1 or 2) is a terminal (on Windows a console; not the null
// device).
bool IsTerminal(int fd);

// The standard stream `fd` (1 or 2) is a terminal that takes the ANSI escapes which move the
// cursor and erase (what redraws lines in place). A Windows console is switched to virtual
// terminal processing for it; false when it cannot be (a console older than Windows 10) or
// `fd` is no console.
bool TerminalTakesEscapes(int fd);

// Waits until standard input has something to read or `answerFd` (from
// InterruptWatch::BeginQuestion; < 0 for none) is readable. True when the answer came first.
bool WaitForInputOrAnswer(int answerFd);

// Points each of the standard streams `fds` at the null device: a terminal that has gone is
// neither read nor written any more.
void DetachStreams(const std::vector<int>& fds);

}  // namespace platform
