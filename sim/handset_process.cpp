#include "handset_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "handset.h"
#include "modem_handset.h"

namespace vzsim {
namespace {

// The signal handlers only write a byte into a pipe that the handset's loop watches.
int g_stop_pipe[2] = {-1, -1};
int g_swap_pipe[2] = {-1, -1};

void on_stop_signal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_stop_pipe[1], &byte, 1);
}

void on_swap_signal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_swap_pipe[1], &byte, 1);
}

void handle(int signal, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(signal, &sa, nullptr);
}

}  // namespace

int run_handset_process(const SimOptions& options) {
  if (pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(g_swap_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("vzmini-sim: pipe");
    return 1;
  }
  handle(SIGINT, on_stop_signal);
  handle(SIGTERM, on_stop_signal);
  handle(SIGUSR1, options.modem.enabled ? SIG_IGN : on_swap_signal);
  std::signal(SIGPIPE, SIG_IGN);
  // A handset of a station starts with the signals blocked: the handlers are in place now.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (options.modem.enabled) {
    ModemHandset modem(options);
    return modem.run(g_stop_pipe[0]);
  }
  Handset handset(options);
  return handset.run(g_stop_pipe[0], g_swap_pipe[0]);
}

}  // namespace vzsim
