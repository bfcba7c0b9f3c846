// vzmini-sim: a simulated Velmora VZ-MINI handset on a pseudo-terminal.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "handset.h"
#include "modem_handset.h"
#include "options.h"

namespace {

int g_stop_pipe[2] = {-1, -1};

void on_stop_signal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_stop_pipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  vzsim::SimOptions options;
  std::string error;
  switch (vzsim::parse_options(argc, argv, options, error)) {
    case vzsim::ParseResult::Help:
      std::fputs(vzsim::help_text().c_str(), stdout);
      return 0;
    case vzsim::ParseResult::Error:
      std::fprintf(stderr, "vzmini-sim: %s\nTry 'vzmini-sim --help'.\n", error.c_str());
      return 2;
    case vzsim::ParseResult::Run:
      break;
  }
  if (pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("vzmini-sim: pipe");
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  if (options.modem.enabled) {
    vzsim::ModemHandset modem(options);
    return modem.run(g_stop_pipe[0]);
  }
  vzsim::Handset handset(options);
  return handset.run(g_stop_pipe[0]);
}
