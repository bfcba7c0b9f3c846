/*
 * Runs vzmini-cli as a child process inside a test's scratch folder and reads its exit status and
 * output back from files. The fixture gives each test a fresh temporary folder, removed at
 * teardown.
 */
#include "cli_run.h"

#include <stdlib.h>

#include <fstream>

#include "firmware_file.h"
#include "sim_handset.h"

namespace test {

RunResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                 std::chrono::milliseconds limit, const std::vector<std::string>& extraEnv) {
  const auto out = workDir / "cli.out";
  const auto err = workDir / "cli.err";
  RunResult result;
  const pid_t pid =
      Spawn(VZMINI_CLI_PATH, args, out.string(), err.string(), (workDir / "config").string(), "/dev/null", extraEnv);
  // If the spawn fails, exit status -1 and empty outputs are returned.
  if (pid < 0) return result;
  result.exitCode = WaitFor(pid, limit);
  result.out = ReadText(out);
  result.err = ReadText(err);
  return result;
}

void CliScratchTest::SetUp() {
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/vzmini-cli-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  registry_ = dir_ / "devices.reg";
}

void CliScratchTest::TearDown() { std::filesystem::remove_all(dir_); }

void WriteTestFirmware(const std::filesystem::path& path) { WriteFile(path, MakeImage(200 * 1024)); }

}  // namespace test
