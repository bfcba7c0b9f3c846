/*
 * Asks a yes-or-no question on the terminal; a readable answerFd counts as Yes and echoes "y" so
 * that the prompt line still ends.
 */
#include "terminal_question.h"

#include "platform/terminal.h"

namespace cli {

bool AskOnTerminal(std::FILE* out, const std::string& prompt, bool fallback, int answerFd) {
  std::fputs(prompt.c_str(), out);
  std::fflush(out);
  if (platform::WaitForInputOrAnswer(answerFd)) {
    std::fputs("y\n", out);
    std::fflush(out);
    return true;
  }
  char answer[64] = {};
  if (std::fgets(answer, sizeof answer, stdin) == nullptr) return fallback;
  return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace cli
