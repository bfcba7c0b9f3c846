#include "cli_run.h"

#include <stdlib.h>

#include <fstream>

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

void CliScratchTest::SetUp() {
  char pattern[] = "/tmp/vzmini-cli-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  registry_ = dir_ / "devices.reg";
}

void CliScratchTest::TearDown() { std::filesystem::remove_all(dir_); }

void WriteTestFirmware(const std::filesystem::path& path) {
  std::string image(200 * 1024, '\0');
  unsigned seed = 12345;
  for (char& c : image) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  auto put = [&](std::size_t offset, const std::string& text) {
    image.replace(offset, text.size() + 1, text + '\0');
  };
  put(85, "S9AA0000000 V1.2.3");
  put(1000, "A0712639-C1F7-43ad-887E-42BA1473A4BBVZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ");
  put(1500, "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09");
  put(0x20000 + 2000, "NV_VER1.00");  // in the part sent, where the handset finds it too
  std::ofstream(path, std::ios::binary) << image;
}

}  // namespace test
