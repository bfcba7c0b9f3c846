#pragma once
// Child processes for the end-to-end tests: vzmini-cli with its output captured in files,
// and vzmini-sim handsets in the background.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

struct RunResult {
  int exitCode = -1;  // -1: killed after the time limit
  std::string out;
  std::string err;
};

// Starts `program` with `args`; standard output and error go to the given files (empty:
// inherited), XDG_CONFIG_HOME to `configHome` when not empty. Returns the pid, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& outFile = {},
            const std::string& errFile = {}, const std::string& configHome = {});

// Waits for the child; -1 and a SIGKILL after `limit`.
int WaitFor(pid_t pid, std::chrono::milliseconds limit);

// Runs vzmini-cli to its end in `workDir` (its settings stay there).
RunResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                 std::chrono::milliseconds limit = std::chrono::seconds(90));

std::string ReadText(const std::filesystem::path& path);

}  // namespace test
