#pragma once
// vzmini-cli run to its end by the end-to-end tests, its output captured, in a scratch folder
// of the test's own.
#include <gtest/gtest.h>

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

// Runs vzmini-cli to its end in `workDir` (its settings stay there), with `extraEnv`
// ("NAME=value") added to its environment.
RunResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                 std::chrono::milliseconds limit = std::chrono::seconds(90),
                 const std::vector<std::string>& extraEnv = {});

// A 200 KiB image (four segments) with the version block of VZM_v2.15, stack V1.4.2 and
// NV "1.00", which a simulated handset with its default versions accepts as newer.
void WriteTestFirmware(const std::filesystem::path& path);

// A test with a scratch folder of its own (removed afterwards) and the path of the .reg file
// that its simulated handsets list themselves in.
class CliScratchTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path dir_, registry_;
};

}  // namespace test
