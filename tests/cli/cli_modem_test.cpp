// vzmini-cli upgrading the older handset that shows up as a USB modem: a run's first phone
// is a handset on the worker path, the next (--next 1) a simulated modem-mode handset that
// is upgraded from the package's old binary.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli_run.h"
#include "firmware_file.h"
#include "res/fixed_texts.h"
#include "sim_handset.h"
#include "zip_file.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kTimeScale = 0.25;

using Bytes = std::vector<std::uint8_t>;

// A little over 8 MiB: 65 flash sectors to erase. Its version VZ_1.20_SATVL is newer than the
// simulated handset's VZ_1.10_SATVL.
constexpr std::size_t kOldBinarySize = 8 * 1024 * 1024 + 777;

class CliModemTest : public CliScratchTest {
 protected:
  void SetUp() override {
    CliScratchTest::SetUp();
    oldBinary_ = MakeOldBinary(kOldBinarySize);
    package_ = dir_ / "VZM_v2.15_package.zip";
    WriteZip(package_, {{"VZM_v2.15_test.stf", MakeImage(200 * 1024)}, {"VZ_1.20_SATVL.bin", oldBinary_}});
  }

  // The first phone: a handset on the worker path, gone once it has been upgraded.
  std::unique_ptr<SimHandset> FirstPhone() {
    return std::make_unique<SimHandset>(dir_, "phone", registry_, kTimeScale);
  }
  std::unique_ptr<SimHandset> ModemPhone(const std::string& name, std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--modem", "--registry-append"});
    return std::make_unique<SimHandset>(dir_, name, registry_, kTimeScale, std::move(extra));
  }
  RunResult UpgradeTwoPhones() {
    return RunCli({"--registry", registry_.string(), "--time-scale", std::to_string(kTimeScale), "--next", "1",
                   package_.string()},
                  dir_);
  }
  std::string OldBinarySha() const { return Sha256Hex(oldBinary_.data(), oldBinary_.size()); }

  fs::path package_;
  Bytes oldBinary_;
};

TEST_F(CliModemTest, TheSecondPhoneIsProgrammedWithTheOldBinary) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool switchedByCommand;  // in its normal mode: USB_DOWNLOAD switches it into its loader
    bool nvDiffers;          // the directory is erased and the handset reset afterwards
  };
  const Case cases[] = {
      {"normal mode, NV differs", {"--modem-nv", "NV_00.0009"}, true, true},
      {"normal mode, same NV", {}, true, false},
      {"only its loader answers", {"--loader-only"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = FirstPhone();
    auto modem = ModemPhone("modem", c.options);
    ASSERT_TRUE(first->Ready() && modem->Ready());

    const RunResult r = UpgradeTwoPhones();

    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Erasing current version...    (1/2) (  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Upgrading MMI...    (2/2) ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Upgrade completed\n"), std::string::npos) << r.out;
    ASSERT_TRUE(modem->WaitForEnd(30s));
    const nlohmann::json report = modem->Report();
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["outcome"], "completed") << report;
    const nlohmann::json& flash = report["modem"];
    EXPECT_EQ(flash["image"]["size"], oldBinary_.size());
    EXPECT_EQ(flash["image"]["sha256"], OldBinarySha());
    EXPECT_TRUE(flash["image"]["gaps"].empty());
    EXPECT_EQ(flash["head"]["sha256"], Sha256Hex(oldBinary_.data(), 64));
    // Sectors 3 up to the one holding the offset equal to the size (8 MiB + 777: sector 67).
    ASSERT_GE(flash["erased_sectors"].size(), 65u);
    EXPECT_EQ(flash["erased_sectors"][0], 3);
    EXPECT_EQ(flash["erased_sectors"][64], 67);
    EXPECT_EQ(flash["usb_download"], c.switchedByCommand);
    EXPECT_EQ(flash["dir_erase"], c.nvDiffers);
    EXPECT_EQ(flash["sys_reset"], c.nvDiffers);
  }
}

TEST_F(CliModemTest, FailuresEndThePathWithTheirText) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* text;
  };
  const Case cases[] = {
      // The cable goes while the image is written: the writes fail, nothing is completed.
      {"cable pulled", {"--modem-pull-cable", "40"}, "Unable to write comport."},
      // Counted without the probe, it answers neither in its normal mode nor in its loader.
      {"answers nothing",
       {"--modem-silent", "--modem-desc", "Velmora RK-4410 USB Modem"},
       "Please, Confirm the data port setting to USB..."},
      // Newer than the old binary: refused before anything is written; the run ends there.
      {"a newer handset", {"--modem-version", "VZ_1.30_SATVL"}, "The selected SW is lower version!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = FirstPhone();
    auto modem = ModemPhone("modem", c.options);
    ASSERT_TRUE(first->Ready() && modem->Ready());

    const RunResult r = UpgradeTwoPhones();

    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("Upgrade completed\n"), std::string::npos) << r.out;
  }
}

// Each phone's attempt in --json is its own: the modem-mode phone's attempt carries none of
// the worker's findings (its search found no handset on the worker's side).
TEST_F(CliModemTest, TheJsonGivesEachPhoneItsOwnAttempt) {
  auto first = FirstPhone();
  auto modem = ModemPhone("modem", {"--modem-version", "VZ_1.30_SATVL"});
  ASSERT_TRUE(first->Ready() && modem->Ready());

  const RunResult r = RunCli({"--registry", registry_.string(), "--time-scale", std::to_string(kTimeScale), "--next",
                              "1", "--json", package_.string()},
                             dir_);

  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  const nlohmann::json result = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_EQ(result["attempts"].size(), 2u) << r.out;
  const nlohmann::json& worker = result["attempts"][0];
  EXPECT_EQ(worker["path"], "worker");
  EXPECT_EQ(worker["outcome"], "completed");
  EXPECT_EQ(worker["port"], first->Link().string()) << worker;
  EXPECT_TRUE(worker.contains("handset")) << worker;
  const nlohmann::json& modemAttempt = result["attempts"][1];
  EXPECT_EQ(modemAttempt["path"], "modem");
  EXPECT_EQ(modemAttempt["outcome"], "refused");
  EXPECT_FALSE(modemAttempt.contains("port")) << modemAttempt;
  EXPECT_FALSE(modemAttempt.contains("handset")) << modemAttempt;
}

// The modem port's driver refuses its line settings: the user is asked to check the
// connection, and nothing is written to the handset.
TEST_F(CliModemTest, RefusedPortSettingsAskToCheckTheConnection) {
  auto first = FirstPhone();
  auto modem = ModemPhone("modem");
  ASSERT_TRUE(first->Ready() && modem->Ready());
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::vector<std::string> env = {
      std::string("LD_PRELOAD=") + VZ_REFUSE_LINE_SETTINGS_PATH,
      "VZ_TEST_REFUSE_SETTINGS=" + modem->Link().string(),
      // The preloaded library comes before the address sanitizer's runtime.
      std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0",
  };

  const RunResult r = RunCli({"--registry", registry_.string(), "--time-scale", std::to_string(kTimeScale), "--next",
                              "1", package_.string()},
                             dir_, std::chrono::seconds(90), env);

  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find(res::text::kCheckConnectionText), std::string::npos) << r.out << r.err;
  modem->Stop();
  nlohmann::json report = modem->Report();
  EXPECT_TRUE(report["modem"]["erased_sectors"].empty()) << report;
}

TEST_F(CliModemTest, TwoModemHandsetsAreSeveralHandsets) {
  auto first = FirstPhone();
  auto one = ModemPhone("modem1");
  auto two = ModemPhone("modem2");
  ASSERT_TRUE(first->Ready() && one->Ready() && two->Ready());

  const RunResult r = UpgradeTwoPhones();

  EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("Multiple Velmora VZ-MINIs are found."), std::string::npos) << r.out << r.err;
  one->Stop();
  EXPECT_FALSE(one->Report()["modem"]["usb_download"]);
}

}  // namespace
}  // namespace test
