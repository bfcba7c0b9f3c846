/*
 * Starts and controls the simulated handset process for tests. Spawn launches a program with a
 * filtered environment and redirected standard streams, and WaitFor polls for its end against a
 * deadline. SimHandset ties these together: its constructor spawns the simulator with a link path
 * and a report path in the given directory and waits for the link to appear. Stop or the
 * destructor ends the process, and Report reads the JSON the simulator left behind.
 */
#include "sim_handset.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program path also becomes argv[0]. VZ_REGISTRY_FILE is always dropped, XDG_CONFIG_HOME is
// replaced when configHome is given, and every variable named in extraEnv takes its value from
// there. A failed posix_spawn returns -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& outFile,
            const std::string& errFile, const std::string& configHome, const std::string& inFile,
            const std::vector<std::string>& extraEnv) {
  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into store and envStore, which must outlive the posix_spawn call.
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.rfind("VZ_REGISTRY_FILE=", 0) == 0) continue;
    if (!configHome.empty() && entry.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
    // The name keeps its '=', so the prefix match against extraEnv hits "VZ_X=" but not "VZ_XY=".
    const std::string name = entry.substr(0, entry.find('=') + 1);
    if (std::ranges::any_of(extraEnv, [&](const std::string& e) { return e.starts_with(name); })) continue;
    envStore.push_back(entry);
  }
  if (!configHome.empty()) envStore.push_back("XDG_CONFIG_HOME=" + configHome);
  envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is always opened from inFile. Standard output and standard error are redirected
  // only when a file is named, and otherwise stay inherited.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inFile.c_str(), O_RDONLY, 0);
  if (!outFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!errFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A death by signal is reported as 128 plus the signal number, so SIGKILL gives 137.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return -1;
    // On timeout the process is killed and reaped so no zombie is left, and -1 marks that no
    // status was obtained.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

SimHandset::SimHandset(const fs::path& dir, const std::string& name, const fs::path& registry, double timeScale,
                       std::vector<std::string> extra)
    : link_(dir / (name + "-tty")), report_(dir / (name + "-report.json")) {
  std::vector<std::string> args{"--link",   link_.string(),   "--registry-out", registry.string(),
                                "--report", report_.string(), "--time-scale",   std::to_string(timeScale)};
  args.insert(args.end(), extra.begin(), extra.end());
  pid_ = Spawn(VZMINI_SIM_PATH, args, (dir / (name + ".out")).string(), (dir / (name + ".err")).string());
  // Waits up to 1000 × 5 ms = 5 s for the simulator to create its link. The constructor returns
  // either way, so callers check Ready.
  for (int i = 0; i < 1000 && pid_ > 0 && !Ready(); ++i) std::this_thread::sleep_for(5ms);
}

SimHandset::~SimHandset() { Stop(); }

// symlink_status finds the link even while its target does not exist yet.
bool SimHandset::Ready() const { return pid_ > 0 && fs::exists(fs::symlink_status(link_)); }

bool SimHandset::WaitForEnd(std::chrono::milliseconds limit) {
  // pid_ is cleared whether or not the wait succeeded, so Stop and the destructor do not signal
  // the process again.
  if (pid_ <= 0) return true;
  const int code = WaitFor(pid_, limit);
  pid_ = -1;
  return code >= 0;
}

void SimHandset::Stop() {
  if (pid_ <= 0) return;
  // SIGTERM comes first, then a wait of up to 10 s, after which WaitFor falls back to SIGKILL.
  kill(pid_, SIGTERM);
  WaitFor(pid_, 10s);
  pid_ = -1;
}

nlohmann::json SimHandset::Report() const {
  const std::string text = ReadText(report_);
  // A missing or empty report gives null. Text that does not parse gives the discarded value that
  // parse returns with exceptions off.
  if (text.empty()) return nullptr;
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace test
