#include "cli_run.h"

#include "sim_handset.h"

namespace test {

RunResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                 std::chrono::milliseconds limit) {
  const auto out = workDir / "cli.out";
  const auto err = workDir / "cli.err";
  RunResult result;
  const pid_t pid = Spawn(VZMINI_CLI_PATH, args, out.string(), err.string(), (workDir / "config").string());
  if (pid < 0) return result;
  result.exitCode = WaitFor(pid, limit);
  result.out = ReadText(out);
  result.err = ReadText(err);
  return result;
}

}  // namespace test
