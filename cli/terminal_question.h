#pragma once
// A question asked on the terminal, and the exit question that an interrupt during an upgrade
// asks (in a single run as in the station): a second interrupt answers it with Yes.
#include <cstdio>
#include <string>

namespace cli {

inline constexpr char kExitPrompt[] = "Exit? [y/N] (Ctrl+C again: Yes) ";

// Writes `prompt` to `out` and waits for the line typed on standard input: true for an answer
// that begins with y or Y, `fallback` at the input's end. Yes, without waiting for the line,
// once `answerFd` (from platform::InterruptWatch::BeginQuestion; < 0 for none) is readable.
bool AskOnTerminal(std::FILE* out, const std::string& prompt, bool fallback, int answerFd = -1);

}  // namespace cli
