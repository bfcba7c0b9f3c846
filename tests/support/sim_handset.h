#pragma once
// A simulated handset (vzmini-sim) as a child process of a test: it publishes its port under
// a link in the test's folder, lists it in a .reg file and writes its JSON report on exit.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace test {

class SimHandset {
 public:
  // `extra` are further vzmini-sim options; a second handset in the same .reg file passes
  // "--registry-append".
  SimHandset(const std::filesystem::path& dir, const std::string& name, const std::filesystem::path& registry,
             double timeScale, std::vector<std::string> extra = {});
  ~SimHandset();
  SimHandset(const SimHandset&) = delete;
  SimHandset& operator=(const SimHandset&) = delete;

  // The link exists: the handset is ready.
  bool Ready() const;
  const std::filesystem::path& Link() const { return link_; }
  // Waits for the handset's own end (the scenario ended); false when it still ran after
  // `limit` (it is then killed).
  bool WaitForEnd(std::chrono::milliseconds limit);
  // Ends the handset (SIGTERM) if it still runs.
  void Stop();
  // The report it wrote on exit; null when there is none.
  nlohmann::json Report() const;

 private:
  std::filesystem::path link_;
  std::filesystem::path report_;
  pid_t pid_ = -1;
};

// Starts `program` with `args`, standard output and error into the files (empty:
// inherited), XDG_CONFIG_HOME set to `configHome` when it is not empty and without an
// inherited VZ_REGISTRY_FILE, and `extraEnv` ("NAME=value") in place of what it names. Returns
// the pid, or -1.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& outFile = {},
            const std::string& errFile = {}, const std::string& configHome = {},
            const std::string& inFile = "/dev/null", const std::vector<std::string>& extraEnv = {});
// Waits for the child; its exit code, 128 + signal, or -1 after `limit` (then it is killed).
int WaitFor(pid_t pid, std::chrono::milliseconds limit);

std::string ReadText(const std::filesystem::path& path);

}  // namespace test
