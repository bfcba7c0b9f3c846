/*
 * Runs one child process and gathers its output without blocking. Start forks and execs the
 * program, with standard output on an events pipe and standard error on a messages pipe.
 * ReadEvents passes whole lines from the first to a callback. ReadMessages keeps the last 4096
 * bytes of the second. Reap gives the status only once both pipes have ended.
 */
#include "station_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {
namespace {

// What is kept of a run's human output.
constexpr std::size_t kMessageTail = 4096;
// A line of events longer than this is not one of ours: it is dropped.
constexpr std::size_t kMaxEventLine = 1 << 20;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is there without waiting; false at the end of the pipe.
bool ReadSome(int fd, std::string& into) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // True only when the pipe is drained but still open (EAGAIN on the non-blocking descriptor). A
    // zero read means the end, and any other error is treated as the end.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

StationChild::~StationChild() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  CloseFd(eventFd_);
  CloseFd(messageFd_);
}

bool StationChild::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  int events[2];
  int messages[2];
  // O_CLOEXEC keeps these ends from leaking into the exec'd program. The dup2 copies do not carry
  // the flag, so the child's standard output and standard error survive the exec.
  if (::pipe2(events, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (::pipe2(messages, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    ::close(events[0]);
    ::close(events[1]);
    return false;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::strerror(errno);
    for (int fd : {events[0], events[1], messages[0], messages[1]}) ::close(fd);
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before the death signal was set, getppid no longer matches the pid saved
    // before fork, and the child exits.
    if (::getppid() != parent) ::_exit(127);
    // The signal mask and handlers pass through fork and exec, so the parent's blocked signals are
    // unblocked and the defaults restored.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(events[1], 1) < 0 || ::dup2(messages[1], 2) < 0) ::_exit(127);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(events[1]);
  ::close(messages[1]);
  ::fcntl(events[0], F_SETFL, O_NONBLOCK);
  ::fcntl(messages[0], F_SETFL, O_NONBLOCK);
  pid_ = pid;
  eventFd_ = events[0];
  messageFd_ = messages[0];
  return true;
}

void StationChild::ReadEvents(const std::function<void(const std::string&)>& onLine) {
  if (eventFd_ < 0) return;
  const bool open = ReadSome(eventFd_, partial_);
  std::size_t start = 0;
  // Each whole line is passed without its newline. A trailing partial line waits in partial_, and
  // one longer than 1 MiB is dropped.
  for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
    onLine(partial_.substr(start, end - start));
  }
  partial_.erase(0, start);
  if (partial_.size() > kMaxEventLine) partial_.clear();
  if (!open) CloseFd(eventFd_);
}

void StationChild::ReadMessages() {
  if (messageFd_ < 0) return;
  const bool open = ReadSome(messageFd_, messages_);
  if (messages_.size() > kMessageTail) messages_.erase(0, messages_.size() - kMessageTail);
  if (!open) CloseFd(messageFd_);
}

std::optional<int> StationChild::Reap() {
  if (pid_ > 0) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // A child killed by a signal gives 128 plus its number: SIGTERM gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  // The result comes only once everything the run wrote has been read.
  if (!status_ || eventFd_ >= 0 || messageFd_ >= 0) return std::nullopt;
  return status_;
}

void StationChild::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

std::string OwnProgramPath(const char* argv0) {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) return std::string(path, static_cast<std::size_t>(n));
  return argv0 != nullptr ? argv0 : "vzmini-cli";
}

}  // namespace cli
