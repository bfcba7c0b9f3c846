#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/terminal.h"

namespace platform {
namespace {

// How long one look at the console input and the answer waits.
constexpr DWORD kLookMs = 50;

bool AnswerWaiting(int answerFd) {
  if (answerFd < 0) return false;
  DWORD available = 0;
  const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(answerFd));
  return ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0;
}

// A key typed on the console: a line is on its way. Other console events (focus, mouse,
// key releases) are taken off the queue so that they do not wake the wait again.
bool KeyTyped(HANDLE console) {
  INPUT_RECORD record{};
  DWORD count = 0;
  while (::PeekConsoleInputW(console, &record, 1, &count) && count == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return true;
    ::ReadConsoleInputW(console, &record, 1, &count);
  }
  return false;
}

}  // namespace

// A console's handle has a mode. (_isatty would also count the null device, from which no
// answer ever comes.)
bool IsTerminal(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool TerminalTakesEscapes(int fd) {
  const auto output = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || !::GetConsoleMode(output, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return ::SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool WaitForInputOrAnswer(int answerFd) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Only a console is waited on: from a pipe or a file the line is read as it comes.
  if (input == nullptr || input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode)) return AnswerWaiting(answerFd);
  for (;;) {
    if (AnswerWaiting(answerFd)) return true;
    if (::WaitForSingleObject(input, kLookMs) == WAIT_OBJECT_0 && KeyTyped(input)) return false;
  }
}

void DetachStreams(const std::vector<int>& fds) {
  const int null = ::_open("NUL", _O_RDWR | _O_BINARY);
  if (null < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd : fds) ::_dup2(null, fd);
  ::_close(null);
}

}  // namespace platform
