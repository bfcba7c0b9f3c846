/*
 * Starts a program as a child through posix_spawn, with standard input read from /dev/null and
 * standard output and error written to files. The child's environment is the test's own minus
 * VZ_REGISTRY_FILE and, when a config home is given, with XDG_CONFIG_HOME pointed at it. WaitFor
 * polls the child until it ends or a deadline passes, and kills it on the deadline. RunCli chains
 * Spawn, WaitFor and ReadText, reading both output files only after the child has been reaped.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace test {

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
            const std::string& errFile, const std::string& configHome) {
  // argStore owns the strings that argv points into, so it must outlive the posix_spawn call.
  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!configHome.empty() && std::string(*e).rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
    if (std::string(*e).rfind("VZ_REGISTRY_FILE=", 0) == 0) continue;
    envStore.emplace_back(*e);
  }
  if (!configHome.empty()) envStore.push_back("XDG_CONFIG_HOME=" + configHome);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as input, a child that would ask on a terminal reads end of file instead of
  // waiting.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!outFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!errFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // -1 on failure; callers assert a positive pid.
  return rc == 0 ? pid : -1;
}

int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // Shell convention: a child ended by signal 9 gives 137, one ended by SIGSEGV gives 139.
      return 128 + WTERMSIG(status);
    }
    if (done < 0) return -1;
    // On the deadline the child is killed and reaped, so it leaves no zombie; -1 then means a
    // timeout or a waitpid error alike.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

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

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace test
