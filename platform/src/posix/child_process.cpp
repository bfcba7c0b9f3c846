// The child in a process group of its own, read by one thread that then waits for its end.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "child_output.h"

namespace platform {
namespace {

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

long long Milliseconds(const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000 + t.tv_usec / 1000; }

// In the child, between fork and exec: only calls that are safe there. A failure is written
// to `report` as its errno.
[[noreturn]] void BecomeChild(const char* program, char* const* argv, pid_t parent, int out, int err, int report) {
  ::setpgid(0, 0);
#ifdef __linux__
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
  // The parent may have ended before the line above took effect.
  if (::getppid() != parent) ::_exit(127);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
  const int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0 && ::dup2(null, 0) >= 0 && ::dup2(out, 1) >= 0 && ::dup2(err, 2) >= 0) ::execv(program, argv);
  const int error = errno;
  [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

struct ChildProcess::Native {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  int report = -1;         // closed by the exec; before it, the exec's failure arrives on it
  int wake[2] = {-1, -1};  // written when the ChildProcess goes: the reader stops reading
  std::thread reader;
  // Held while the child is reaped and while it is signalled, so that a signal never reaches
  // a process that has taken a reaped child's id.
  std::mutex reaping;
  bool reaped = false;

  void Signal(int signal) {
    std::lock_guard lock(reaping);
    if (pid <= 0 || reaped) return;
    ::kill(-pid, signal);
  }

  // On the reader: whether the exec took place (a failure is told on the error tail, and the
  // child ends with 127), then the pipes to their end (or until the wake), then the child's end.
  void Read(detail::ChildOutput& output) {
    int execError = 0;
    ssize_t n;
    while ((n = ::read(report, &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    if (n == sizeof execError) output.Errors(std::string("cannot run the program: ") + std::strerror(execError) + "\n");
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {wake[0], POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
      if (::poll(fds, 3, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[2].revents != 0) break;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[8192];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          fds[i].fd = -1;
          continue;
        }
        const std::string_view bytes(buffer, static_cast<std::size_t>(n));
        if (i == 0) {
          output.Output(bytes);
        } else {
          output.Errors(bytes);
        }
      }
    }
    output.Ended(WaitForEnd());
  }

  ChildEnd WaitForEnd() {
    // Waits without reaping, then reaps under the lock.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(reaping);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    reaped = true;
    const long long cpuMs = Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
    if (WIFSIGNALED(status)) return {false, WTERMSIG(status), cpuMs};
    return {true, WEXITSTATUS(status), cpuMs};
  }
};

ChildProcess::ChildProcess(WindowHandle target, UINT message, WPARAM tag)
    : output_(std::make_shared<detail::ChildOutput>(std::move(target), message, tag)),
      native_(std::make_unique<Native>()) {}

ChildProcess::~ChildProcess() {
  native_->Signal(SIGKILL);
  if (native_->reader.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(native_->wake[1], &stop, 1);
    native_->reader.join();
  }
  for (int* fd : {&native_->out, &native_->err, &native_->report, &native_->wake[0], &native_->wake[1]}) Close(*fd);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  // What commonly keeps a program from starting is told here; the rest (an image the system
  // cannot run) arrives with the child's end. The start does not wait for the exec, so that
  // starting many children is not held up by each one's.
  if (::access(program.c_str(), X_OK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int report[2] = {-1, -1};
  const auto fail = [&](int code) {
    error = std::strerror(code);
    for (int* fd : {&out[0], &out[1], &err[0], &err[1], &report[0], &report[1]}) Close(*fd);
    return false;
  };
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0 ||
      ::pipe2(native_->wake, O_CLOEXEC) != 0) {
    return fail(errno);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return fail(errno);
  if (pid == 0) BecomeChild(program.c_str(), argv.data(), parent, out[1], err[1], report[1]);
  ::setpgid(pid, pid);  // as the child does, so that the group is there for Stop whichever runs first
  native_->pid = pid;
  Close(out[1]);
  Close(err[1]);
  Close(report[1]);
  native_->report = report[0];
  native_->out = out[0];
  native_->err = err[0];
  native_->reader = std::thread([native = native_.get(), output = output_] { native->Read(*output); });
  return true;
}

void ChildProcess::Stop() { native_->Signal(SIGTERM); }

int ShellStatus(const ChildEnd& end) { return end.exited ? end.code : 128 + end.code; }

std::string OwnProgramPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace platform
