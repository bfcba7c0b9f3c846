// Two upgraders on one handset: the second never talks into the first one's download. Root
// passes a terminal's exclusive flag, so this is what the port's lock alone has to keep.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "firmware_file.h"
#include "sim_handset.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The handset and the runs that never reach it go fast; the first upgrade keeps its real
// timings, which a line at a real pace needs.
constexpr double kTimeScale = 0.2;
constexpr double kRealTime = 1.0;

bool WaitForText(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (ReadText(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class CliPortHeldTest : public CliScratchTest {
 protected:
  void SetUp() override {
    CliScratchTest::SetUp();
    firmware_ = dir_ / "VZM_v2.15_test.stf";
    WriteTestFirmware(firmware_);
  }
  std::vector<std::string> Args(std::vector<std::string> args, double timeScale = kTimeScale) const {
    std::vector<std::string> all{"--registry", registry_.string(), "--time-scale", std::to_string(timeScale)};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(firmware_.string());
    return all;
  }
  // The part of the image the handset receives, as its report digests it.
  std::string SentImageSha() const {
    const std::string image = ReadText(firmware_);
    constexpr std::size_t kStackArea = 0x20000;
    return Sha256Hex(reinterpret_cast<const std::uint8_t*>(image.data()) + kStackArea, image.size() - kStackArea);
  }

  fs::path firmware_;
};

TEST_F(CliPortHeldTest, ASecondUpgraderIsRefusedWhileTheFirstDownloads) {
  // A real line's pace, so that the download lasts while the others try.
  SimHandset handset(dir_, "phone", registry_, kTimeScale, {"--line-rate", "115200"});
  ASSERT_TRUE(handset.Ready());
  const std::string port = handset.Link().string();
  const fs::path firstLog = dir_ / "first.log";
  const pid_t first = Spawn(VZMINI_CLI_PATH, Args({"--port", port, "--log", firstLog.string()}, kRealTime),
                            (dir_ / "first.out").string(), (dir_ / "first.err").string(), (dir_ / "first").string());
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitForText(firstLog, "Setup complete(between MS and Downloader)", 60s)) << ReadText(dir_ / "first.err");
  const std::string holder = port + " is in use by another program (vzmini-cli, process " + std::to_string(first) + ")";

  {
    SCOPED_TRACE("the same port named: refused before the engine starts");
    const RunResult second = RunCli(Args({"--port", port, "--json"}), dir_, 30s);
    EXPECT_EQ(second.exitCode, 1) << second.err;
    EXPECT_NE(second.err.find("vzmini-cli: " + holder + "; nothing was sent to it\n"), std::string::npos) << second.err;
    const nlohmann::json result = nlohmann::json::parse(second.out, nullptr, false);
    EXPECT_EQ(result["exit_status"], 1) << second.out;
    EXPECT_EQ(result["text"], holder + "; nothing was sent to it") << second.out;
    EXPECT_TRUE(result["attempts"].empty()) << second.out;
  }
  {
    SCOPED_TRACE("the port found by the search: the log and the end of the run name the holder");
    const fs::path log = dir_ / "search.log";
    const RunResult third = RunCli(Args({"--log", log.string()}), dir_, 60s);
    EXPECT_NE(third.exitCode, 0) << third.err;
    EXPECT_NE(ReadText(log).find("[CCom] " + holder + ".\n"), std::string::npos) << ReadText(log);
    EXPECT_NE(third.err.find("vzmini-cli: " + holder + "\n"), std::string::npos) << third.err;
  }

  EXPECT_EQ(WaitFor(first, 120s), 0) << ReadText(dir_ / "first.out") << ReadText(dir_ / "first.err");
  ASSERT_TRUE(handset.WaitForEnd(20s));
  const nlohmann::json report = handset.Report();
  EXPECT_EQ(report["outcome"], "completed") << report;
  EXPECT_EQ(report["image"]["sha256"], SentImageSha());
}

}  // namespace
}  // namespace test
