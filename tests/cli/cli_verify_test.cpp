// vzmini-cli --verify: after the completion the handset is found again on its port and its
// versions are read with the --info dialogue; the run passes only when it runs the image's.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "sim_handset.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The check waits 60 s at most for the handset: 3 s at this scale.
constexpr double kTimeScale = 0.05;

// Fixture for the --verify tests: CliScratchTest supplies the scratch directory `dir_` and the
// `.reg` file `registry_`, and SetUp writes the test firmware beside them before any case runs, so
// every case upgrades from the same image.
class CliVerifyTest : public CliScratchTest {
 protected:
  void SetUp() override {
    CliScratchTest::SetUp();
    firmware_ = (dir_ / "VZM_v2.15_test.stf").string();
    WriteTestFirmware(firmware_);
  }
  std::string firmware_;
};

// One verify case: `handset` is passed to the simulator as its options, and `differing` lists the
// version keys the CLI must report as not matching the image (empty when they all match or nothing
// was read).
struct VerifyCase {
  const char* name;
  std::vector<std::string> handset;  // vzmini-sim options
  int exitCode;
  const char* result;
  const char* text;  // the beginning of our text
  std::vector<std::string> differing;
};

// Each case gets a fresh simulated handset, runs one upgrade with --verify, and checks the
// `verify` object of the last attempt. At kTimeScale 0.05 the 60 s wait for the handset lasts 3 s,
// so the 30 s bound only holds if the wait follows the scaled clock.
TEST_F(CliVerifyTest, ChecksTheHandsetRunsTheImagesVersionsAfterItsUpgrade) {
  const std::vector<VerifyCase> cases = {
      {"runs the new firmware", {"--stay"}, 0, "confirmed", "The handset runs the new firmware: MMI VZM_v2.15", {}},
      {"keeps its old versions", {"--stay", "--keep-versions"}, 1, "other_versions",
       "The handset came back without the new firmware: it runs MMI VZM_v2.14", {"mmi", "stack"}},
      // Without --stay the simulated handset ends after its upgrade: its port is gone for good.
      {"never comes back", {}, 1, "not_back",
       "The handset did not come back in its normal mode within 60 s after the upgrade", {}},
  };
  for (const VerifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop, so each case's simulator is destroyed at the end of its iteration and
    // the next case starts from a new port.
    SimHandset handset(dir_, "verified", registry_, kTimeScale, c.handset);
    ASSERT_TRUE(handset.Ready());
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = RunCli(
        {"--registry", registry_.string(), "--time-scale", std::to_string(kTimeScale), "--verify", "--json", firmware_},
        dir_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the wait is bounded through the clock";
    handset.Stop();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const json run = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(run.is_object()) << r.out;
    // `back()` takes the last attempt, because verify results are kept per attempt rather than for
    // the whole run.
    const json& verify = run["attempts"].back()["verify"];
    EXPECT_EQ(verify["result"], c.result) << verify;
    EXPECT_EQ(verify["passed"], c.exitCode == 0);
    // `rfind(prefix, 0) == 0` is a starts-with test: the CLI's text may go on past the part the
    // case fixes.
    EXPECT_EQ(verify["text"].get<std::string>().rfind(c.text, 0), 0u) << verify["text"];
    EXPECT_EQ(verify["differing"], json(c.differing));
    // The image's MMI string has a double underscore ("VL__") while the handset reports "VL_", and
    // the confirmed case still expects "confirmed".
    EXPECT_EQ(verify["expected"]["mmi"], "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09") << "what the image holds";
    EXPECT_EQ(verify["port"], handset.Link().string());
    EXPECT_EQ(run["outcome"], c.exitCode == 0 ? "completed" : "verify_failed");
    if (c.exitCode == 0) {
      EXPECT_TRUE(verify["serial"].is_string()) << verify;
      EXPECT_EQ(verify["serial"], verify["upgraded_serial"]) << "the same converter before and after";
      EXPECT_EQ(verify["read"]["mmi"], "VZM_v2.15_ML_VL_Mar 21 2016 14:05:09") << "as the handset says it";
      EXPECT_EQ(verify["read"]["stack"], "VZ_SAT_VEL_NORMAL_V1.4.2 Mar 21 2016 14:05:09");
    } else {
      EXPECT_NE(r.err.find(c.text), std::string::npos) << "our text, on standard error: " << r.err;
      EXPECT_EQ(run["text"].get<std::string>().rfind(c.text, 0), 0u) << run["text"];
    }
    // The check reads; it never upgrades again.
    const json report = handset.Report();
    // Checked after Stop in every case, the failing ones included: one completed upgrade shows the
    // check only read the versions and never flashed again.
    EXPECT_EQ(report["upgrades_completed"], 1) << report;
  }
}

// The simulator reboots for 30000 scaled to 1.5 s. In that window the test rewrites the converter
// serial in the .reg file, so the device the CLI finds again on the same port reports FTBBB0002
// instead of FTAAA0001.
TEST_F(CliVerifyTest, ADeviceWithAnotherSerialNumberOnThePortIsNotTheUpgradedHandset) {
  // The handset reboots for 1.5 s: time to put another device with the new firmware on its
  // port, as the device view tells it (the .reg file names the port's converter).
  SimHandset handset(dir_, "verified", registry_, kTimeScale,
                     {"--stay", "--usb-serial", "FTAAA0001", "--reboot-delay", "30000"});
  ASSERT_TRUE(handset.Ready());
  const std::string log = (dir_ / "verify.log").string();
  const pid_t cli = Spawn(VZMINI_CLI_PATH,
                          {"--registry", registry_.string(), "--time-scale", std::to_string(kTimeScale), "--verify",
                           "--json", "--log", log, firmware_},
                          (dir_ / "cli.out").string(), (dir_ / "cli.err").string(), (dir_ / "config").string());
  ASSERT_GT(cli, 0);
  // Polls the log every 5 ms for the line that marks the start of the wait; on timeout it goes on,
  // and the swap below may then miss the window.
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (ReadText(log).find("Verify: waiting for the handset") == std::string::npos &&
         std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(5ms);
  }
  std::string devices = ReadText(registry_);
  ASSERT_NE(devices.find("FTAAA0001"), std::string::npos) << devices;
  // Replaces every occurrence; both serials are 9 characters long, which the fixed length of 9
  // relies on.
  for (std::size_t at; (at = devices.find("FTAAA0001")) != std::string::npos;) devices.replace(at, 9, "FTBBB0002");
  // Written to a side file and then renamed over the registry, so the CLI, rereading it meanwhile,
  // sees either the old file or the whole new one.
  std::ofstream(dir_ / "swapped.reg") << devices;
  fs::rename(dir_ / "swapped.reg", registry_);

  EXPECT_EQ(WaitFor(cli, 60s), 1) << ReadText(dir_ / "cli.err");
  handset.Stop();
  const json run = json::parse(ReadText(dir_ / "cli.out"), nullptr, false);
  ASSERT_TRUE(run.is_object()) << ReadText(dir_ / "cli.out");
  const json& verify = run["attempts"].back()["verify"];
  EXPECT_EQ(verify["result"], "another_device") << verify;
  EXPECT_EQ(verify["passed"], false);
  EXPECT_EQ(verify["upgraded_serial"], "FTAAA0001");
  EXPECT_EQ(verify["serial"], "FTBBB0002");
  // The versions match the image, so nothing differs; only the serial tells the devices apart.
  EXPECT_EQ(verify["differing"], json::array()) << "its versions are the image's: only the serial tells";
  const std::string text = "Another device answered on " + handset.Link().string() +
                           " after the upgrade: its USB serial number is FTBBB0002, the upgraded handset's was "
                           "FTAAA0001; the upgraded handset was not checked";
  EXPECT_EQ(verify["text"], text);
  EXPECT_EQ(run["outcome"], "verify_failed");
  EXPECT_NE(ReadText(dir_ / "cli.err").find(text), std::string::npos);
}

}  // namespace
}  // namespace test
