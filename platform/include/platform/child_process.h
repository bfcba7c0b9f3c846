#pragma once
// A program started by this one, whose standard output is read line by line and whose end
// comes to a window's loop: one upgrade of the station, a process of its own per handset.
//
// - Start takes the program and its arguments as a vector: no shell comes between.
// - The child's standard input is the null device. Its standard output is read as lines
//   (a line end of "\r\n" counts as one); of its standard error only the last kErrorTail
//   bytes are kept, for a run that ends without saying why.
// - Whenever lines have arrived, or the child has ended (after its last line), `message` is
//   posted to the target window with wParam = the tag the ChildProcess was made with; the
//   target's handler collects them with TakeNews. Posts carry values only: the lines wait in
//   the ChildProcess, so a post dropped because its window is gone loses nothing and leaks
//   nothing.
// - A child does not outlive its ChildProcess: destroying it ends the child (SIGKILL to its
//   process group; the job terminated) and waits for it. Nor this program: on Linux the
//   child gets SIGTERM when the thread that started it ends (start it from the loop's
//   thread); on Windows its job object ends it when the job's handle closes.
// - POSIX: the child runs in a process group of its own, so a Ctrl+C on the terminal reaches
//   only this program, with no signal blocked or ignored. Windows: a process group of its own
//   too, and it inherits no handle but its own three, so one child never holds another's
//   pipe open.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_window.h"

namespace platform {

namespace detail {
class ChildOutput;
}

// How a child ended.
struct ChildEnd {
  bool exited = true;  // false: a signal (POSIX), or an exception or a termination (Windows), ended it
  int code = 0;        // the exit code, or the number of the signal or exception
  long long cpuMs = 0;  // the processor time it used (its own and its waited-for children's)
  bool operator==(const ChildEnd&) const = default;
};

// The end as this system's shell gives it as a status: the exit code; after a signal (POSIX)
// 128 + its number; on Windows the exception's or termination's code itself, as %ERRORLEVEL%.
int ShellStatus(const ChildEnd& end);

// What the child has said since the last TakeNews.
struct ChildNews {
  std::vector<std::string> lines;  // without their line ends
  std::optional<ChildEnd> end;     // once, after its last line
};

class ChildProcess {
 public:
  // What is kept of the child's standard error.
  static constexpr std::size_t kErrorTail = 4096;

  ChildProcess(WindowHandle target, UINT message, WPARAM tag);
  ~ChildProcess();  // ends the child if it still runs, and waits for it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a path) with `args`; false with `error` when it cannot be started (it
  // is missing, or not executable). A program that fails later in its start (POSIX: an image
  // the system cannot run) ends with code 127, its reason on the error tail. Call once.
  bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);

  // On the target's thread, when `message` comes: the lines and the end that have arrived.
  ChildNews TakeNews();
  // The last bytes the child wrote to its standard error.
  std::string ErrorTail() const;

  // Asks the child to end as on an interrupt. POSIX: SIGTERM to its process group. Windows:
  // Ctrl+Break to its process group, which a console program takes as an interrupt; when
  // this program has no console to share, the child is terminated.
  void Stop();

 private:
  struct Native;  // the process and the thread that reads its pipes and waits for its end

  std::shared_ptr<detail::ChildOutput> output_;
  std::unique_ptr<Native> native_;
};

// The path of the running program, to start it again; empty when the system cannot say.
std::string OwnProgramPath();

}  // namespace platform
