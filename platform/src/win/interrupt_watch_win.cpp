// The console's control handler in place of the signals. The system calls it on a thread of
// its own for each event.
#include "platform/interrupt_watch.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {
// Longer than the system waits after a console close before it ends the process.
constexpr DWORD kCloseWaitMs = 10000;
}  // namespace

// The console control handler with what it shares.
struct InterruptWatch::Native {
  static std::mutex lock;
  static InterruptWatch* watch;
  // Set when the watch ends (the run is over); lives as long as the process.
  static HANDLE ended;

  static BOOL WINAPI Handle(DWORD event) {
    {
      std::lock_guard guard(lock);
      if (watch == nullptr) return FALSE;  // the system's default: the process ends
      if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        if (watch->asking_) {
          const char yes = 'y';
          if (::_write(watch->answer_[1], &yes, 1) != 1) std::_Exit(watch->exitCode_);
        } else {
          watch->OnInterrupt();
        }
        return TRUE;
      }
      // The console closed, the user logs off, the system shuts down.
      watch->OnHangUp();
    }
    // The system ends the process when this returns (or a few seconds after the event at the
    // latest): until then the run may close the upgrader.
    ::WaitForSingleObject(ended, kCloseWaitMs);
    return TRUE;
  }
};

std::mutex InterruptWatch::Native::lock;
InterruptWatch* InterruptWatch::Native::watch = nullptr;
HANDLE InterruptWatch::Native::ended = nullptr;

void InterruptWatch::BlockSignals() {}

InterruptWatch::InterruptWatch(int exitCode) : exitCode_(exitCode), native_(std::make_unique<Native>()) {
  if (::_pipe(answer_, 64, _O_BINARY | _O_NOINHERIT) != 0) answer_[0] = answer_[1] = -1;
  std::lock_guard guard(Native::lock);
  if (Native::ended == nullptr) Native::ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(Native::ended);
  Native::watch = this;
  ::SetConsoleCtrlHandler(&Native::Handle, TRUE);
}

InterruptWatch::~InterruptWatch() {
  {
    std::lock_guard guard(Native::lock);
    ::SetConsoleCtrlHandler(&Native::Handle, FALSE);
    Native::watch = nullptr;
    ::SetEvent(Native::ended);
  }
  for (int fd : answer_) {
    if (fd >= 0) ::_close(fd);
  }
}

int InterruptWatch::BeginQuestion() {
  char drained[16];
  DWORD available = 0;
  const auto pipe = reinterpret_cast<HANDLE>(::_get_osfhandle(answer_[0]));
  while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    if (::_read(answer_[0], drained, sizeof drained) <= 0) break;
  }
  asking_ = true;
  return answer_[0];
}

}  // namespace platform
