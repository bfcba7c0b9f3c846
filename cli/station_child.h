#pragma once
// One handset's upgrade as a process of its own: vzmini-cli run again with --port and
// --events, in a process group of its own (a Ctrl+C on the terminal reaches the station, not
// the upgrades) and ended with the station if that dies. Its events are read line by line
// from a pipe; what it writes for a person (standard error) is kept in part for a run that
// ends without its result.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class StationChild {
 public:
  StationChild() = default;
  ~StationChild();
  StationChild(const StationChild&) = delete;
  StationChild& operator=(const StationChild&) = delete;

  // Starts `program` with `args`; false with `error` when it could not start.
  bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);

  // The descriptors to wait on (-1 once at their end).
  int EventFd() const { return eventFd_; }
  int MessageFd() const { return messageFd_; }

  // Reads what has arrived: each complete event line goes to `onLine`.
  void ReadEvents(const std::function<void(const std::string&)>& onLine);
  void ReadMessages();
  // The last lines it wrote for a person.
  const std::string& Messages() const { return messages_; }

  // Its exit status once it has ended and both pipes are drained (128 + signal for a
  // signal); nullopt while it runs.
  std::optional<int> Reap();
  void Signal(int signal) const;
  bool Running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int eventFd_ = -1;
  int messageFd_ = -1;
  std::string partial_;
  std::string messages_;
  std::optional<int> status_;
};

// The path of the running program, to start it again.
std::string OwnProgramPath(const char* argv0);

}  // namespace cli
