/*
 * Takes interrupt, termination and hang-up on one thread with sigwait, which needs them blocked,
 * so BlockSignals comes first and threads started after it inherit the mask. A hang-up goes to
 * OnHangUp; an interrupt or termination goes to OnInterrupt, or while asking_ is set becomes a 'y'
 * byte on the pipe BeginQuestion hands out.
 */
#include "platform/interrupt_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace platform {
namespace {

// SIGUSR1 only ends the watching thread.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGUSR1);
  return set;
}

}  // namespace

struct InterruptWatch::Native {
  std::thread thread;
};

void InterruptWatch::BlockSignals() {
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

InterruptWatch::InterruptWatch(int exitCode) : exitCode_(exitCode), native_(std::make_unique<Native>()) {
  // With no pipe both ends stay -1, so an answer's write fails and ends the process.
  if (::pipe2(answer_, O_CLOEXEC | O_NONBLOCK) != 0) answer_[0] = answer_[1] = -1;
  native_->thread = std::thread([this] {
    const sigset_t set = WatchedSignals();
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      if (signal == SIGUSR1) return;
      if (signal == SIGHUP) {
        OnHangUp();
      } else if (asking_) {
        const char yes = 'y';
        // A full or missing pipe ends the process at once with exitCode_.
        if (::write(answer_[1], &yes, 1) != 1) std::_Exit(exitCode_);
      } else {
        OnInterrupt();
      }
    }
  });
}

InterruptWatch::~InterruptWatch() {
  // SIGUSR1 is in the watched set, so sigwait returns it and the thread returns.
  pthread_kill(native_->thread.native_handle(), SIGUSR1);
  native_->thread.join();
  for (int fd : answer_) {
    if (fd >= 0) ::close(fd);
  }
}

int InterruptWatch::BeginQuestion() {
  char drained[16];
  // Answers left from an earlier question are read away; the read end does not block, so the loop
  // stops once it is empty.
  while (::read(answer_[0], drained, sizeof drained) > 0) {
  }
  asking_ = true;
  return answer_[0];
}

}  // namespace platform
