/*
 * Forks one child per option set, each running run_handset_process, and stays as their parent. It
 * waits for signals with sigwait, passes SIGUSR1 on as it is, and turns SIGINT or SIGTERM into
 * SIGTERM for every child. On SIGCHLD it reaps the children that ended.
 */
#include "station.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "handset_process.h"

namespace vzsim {
namespace {

void signal_all(const std::vector<pid_t>& children, int signal) {
  for (pid_t child : children)
    if (child > 0) kill(child, signal);
}

}  // namespace

int run_station(const std::vector<SimOptions>& handsets) {
  // The signals wait for sigwait here; the children unblock them once their handlers are set.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGCHLD}) sigaddset(&signals, s);
  sigprocmask(SIG_BLOCK, &signals, nullptr);

  // The .reg file lists this run's handsets (unless they are added to it): each adds itself.
  const SimOptions& first = handsets.front();
  // Only the first option set decides whether the file starts afresh; every child is then made to
  // append, so none clears the others' entries.
  if (!first.registry_out.empty() && !first.registry_append) unlink(first.registry_out.c_str());

  bool failed = false;
  std::vector<pid_t> children;  // -1 once ended
  for (SimOptions options : handsets) {
    options.registry_append = true;
    // Flushed before fork so buffered output is not written twice, once by each process.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      const int code = run_handset_process(options);
      std::fflush(nullptr);
      _exit(code);
    }
    if (child < 0) {
      std::perror("vzmini-sim: fork");
      failed = true;
      break;
    }
    children.push_back(child);
  }
  // After a failed fork, the children already started are stopped and still waited for below.
  if (failed) signal_all(children, SIGTERM);

  size_t running = children.size();
  while (running > 0) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    if (signal == SIGUSR1) {
      signal_all(children, SIGUSR1);
    } else if (signal != SIGCHLD) {
      signal_all(children, SIGTERM);
    } else {
      int status = 0;
      pid_t ended;
      // Several SIGCHLD can arrive as one, so every ended child is reaped in one pass; a child
      // that did not exit with 0 stops the rest once and makes the result 1.
      while ((ended = waitpid(-1, &status, WNOHANG)) > 0) {
        for (pid_t& child : children) {
          if (child != ended) continue;
          // -1 makes signal_all skip the reaped pid.
          child = -1;
          --running;
          if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            if (!failed) signal_all(children, SIGTERM);
            failed = true;
          }
        }
      }
    }
  }
  return failed ? 1 : 0;
}

}  // namespace vzsim
