/*
 * Turns SIGINT and SIGTERM into a window message: the signals are blocked and a thread waits for
 * them with sigwait. The first interrupt posts the message, a second ends the process at once with
 * kExitInterrupted, and the destructor sends SIGUSR1 to end the thread.
 */
#include "interrupt_watch.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>

#include "exit_codes.h"

namespace cli {
namespace {

// SIGUSR1 only ends the watching thread.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGUSR1);
  return set;
}

}  // namespace

// Threads created later inherit this mask, so calling it first leaves the signals to sigwait in
// the watching thread.
void InterruptWatch::BlockSignals() {
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

InterruptWatch::InterruptWatch(platform::WindowHandle target, platform::UINT message) {
  thread_ = std::thread([target, message] {
    const sigset_t set = WatchedSignals();
    bool interrupted = false;
    for (;;) {
      int signal = 0;
      // A failed sigwait simply waits again.
      if (sigwait(&set, &signal) != 0) continue;
      if (signal == SIGUSR1) return;
      // A second interrupt exits without unwinding, for a run that did not stop after the first
      // message.
      if (interrupted) std::_Exit(kExitInterrupted);
      interrupted = true;
      target.Post(message);
    }
  });
}

InterruptWatch::~InterruptWatch() {
  // SIGUSR1 is sent to the watching thread alone, which returns from its loop so that join can
  // finish.
  pthread_kill(thread_.native_handle(), SIGUSR1);
  thread_.join();
}

}  // namespace cli
