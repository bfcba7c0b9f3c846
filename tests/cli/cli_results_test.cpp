// What vzmini-cli tells scripts: --info (the handset's and the image's versions and the
// rules' decision, nothing written to the handset), --json after every kind of run, --list.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "firmware_file.h"
#include "sim_handset.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr double kTimeScale = 0.2;

// Each test gets the scratch folder and registry path from CliScratchTest, plus a fresh 200 KiB
// firmware written into that folder before the test body runs.
class CliResultsTest : public CliScratchTest {
 protected:
  void SetUp() override {
    CliScratchTest::SetUp();
    firmware_ = dir_ / "VZM_v2.15_test.stf";
    WriteTestFirmware(firmware_);
  }

  // The registry file and the time scale go first, so every run sees only this test's simulated
  // handsets and keeps the handset's pace. No firmware is appended here, which lets the --list
  // runs use the same helper.
  RunResult Cli(std::vector<std::string> args) {
    std::vector<std::string> all{"--registry", registry_.string(), "--time-scale", std::to_string(kTimeScale)};
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all, dir_);
  }
  // The JSON object on standard output: exactly one line.
  static json Result(const RunResult& r) {
    // A single newline in the whole output means a single JSON object, so any human text that
    // reached standard output fails here. Parsing with exceptions off turns bad JSON into a
    // discarded value, which callers test with is_discarded instead of crashing.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    return json::parse(r.out, nullptr, false);
  }
  // Scans the simulator's record of AT commands for the one that puts the handset into download
  // mode. It returns true on the first match and false for an empty or missing-command list.
  static bool SwitchedToDownloadMode(const json& report) {
    for (const json& at : report["at_commands"]) {
      if (at["command"] == "AT+MMI=\"USB_DOWNLOAD\"") return true;
    }
    return false;
  }

  // The settings file the runs read (in the scratch folder's configuration home).
  void WriteSetting(const char* section, const char* entry, const std::string& value) const {
    // The folder sits under dir_/config, the configuration home RunCli hands to each run. Each
    // call rewrites the whole file with one section and one entry, so a value from an earlier call
    // never lingers.
    fs::create_directories(dir_ / "config" / "QOVA");
    std::ofstream(dir_ / "config" / "QOVA" / "Velmora VZ-MINI Upgrader (v1.0).ini")
        << "[" << section << "]\n" << entry << "=" << value << "\n";
  }

  fs::path firmware_;
};

struct InfoCase {
  const char* name;
  std::vector<std::string> handset;  // vzmini-sim options
  int exitCode;
  const char* verdict;
  const char* mmi;
};

TEST_F(CliResultsTest, InfoReadsVersionsAndDecidesWithoutSwitchingTheHandset) {
  // Only the newer-image and emergency rows expect exit 0. The others are refusals with exit 1,
  // and each is named by the verdict the rules give.
  const std::vector<InfoCase> cases = {
      {"newer image", {}, 0, "upgrade", "newer"},
      {"same version", {"--sys-version", "VZM_v2.15_ML_VL_Mar 21 2016 14:05:09"}, 1, "same_version", "same"},
      {"older image", {"--sys-version", "VZM_v2.16_ML_VL_Mar 21 2016 14:05:09"}, 1, "older_mmi", "older"},
      {"other hardware", {"--bsp", "S9AA0010000 V1.2.3"}, 1, "hardware_mismatch", "newer"},
      {"emergency handset", {"--emergency"}, 0, "upgrade", "unknown"},  // its MMI is not asked
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts its own handset, which writes its own listing into the shared registry
    // file.
    SimHandset handset(dir_, "phone", registry_, kTimeScale, c.handset);
    ASSERT_TRUE(handset.Ready());

    const RunResult r = Cli({"--info", "--json", firmware_.string()});
    // The handset is stopped before its report is read, so the report is final.
    handset.Stop();

    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const json result = Result(r);
    ASSERT_FALSE(result.is_discarded()) << r.out;
    EXPECT_EQ(result["command"], "info");
    EXPECT_EQ(result["exit_status"], c.exitCode);
    ASSERT_EQ(result["attempts"].size(), 1u);
    const json& attempt = result["attempts"][0];
    ASSERT_TRUE(attempt.contains("decision") && attempt.contains("handset")) << attempt.dump(1);
    EXPECT_EQ(attempt["decision"]["verdict"], c.verdict) << attempt.dump(1);
    EXPECT_EQ(attempt["decision"]["mmi"], c.mmi);
    // A row whose only handset options are --bsp and its value expects that value back. Every
    // other row expects the simulator's default BSP string.
    EXPECT_EQ(attempt["handset"]["bsp"], c.handset.size() == 2 && c.handset[0] == "--bsp" ? c.handset[1]
                                                                                           : "S9AA0000000 V1.2.3");
    EXPECT_EQ(attempt["image"]["mmi"], "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09");
    // Only the row whose whole option list is --emergency counts as an emergency handset.
    const bool emergency = c.handset == std::vector<std::string>{"--emergency"};
    EXPECT_EQ(attempt["handset"]["emergency"], emergency);
    EXPECT_EQ(attempt["handset"]["nv"], emergency ? "" : "1.00");  // an emergency handset is not asked
    EXPECT_FALSE(attempt.contains("transfer"));
    // The human account went to standard error.
    EXPECT_NE(r.err.find("Decision: "), std::string::npos) << r.err;
    // With exit 0, --info still only reports "upgrade_allowed"; nothing is sent.
    if (c.exitCode == 0) {
      EXPECT_EQ(result["outcome"], "upgrade_allowed");
      EXPECT_EQ(attempt["decision"]["part"], "stack_part");
      EXPECT_EQ(attempt["decision"]["segments"], 2);  // 200 KiB less the 128 KiB bootloader area
    } else {
      EXPECT_EQ(result["outcome"], "refused");
    }
    const json report = handset.Report();
    ASSERT_FALSE(report.is_null());
    // --info must neither send the switch to download mode nor leave any setup in the handset's
    // report.
    EXPECT_FALSE(SwitchedToDownloadMode(report)) << report["at_commands"].dump();
    EXPECT_EQ(report["setup"], nullptr);
  }
}

TEST_F(CliResultsTest, InfoWithoutJsonPrintsBothSidesAndTheDecision) {
  SimHandset handset(dir_, "phone", registry_, kTimeScale);
  ASSERT_TRUE(handset.Ready());
  const RunResult r = Cli({"--info", firmware_.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  MMI            VZM_v2.14_ML_VL_Mar 21 2016 14:05:09\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  stack          VZ_SOC_TYPE_VEL_NORMAL_V1.4.2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Decision: upgrade allowed; the stack part only: 2 segments, 73728 bytes; NV rebuild: no\n"),
            std::string::npos)
      << r.out;
}

TEST_F(CliResultsTest, JsonAfterAnUpgradeCountsWhatWasSentAndListRemembersThePort) {
  SimHandset handset(dir_, "phone", registry_, kTimeScale);
  ASSERT_TRUE(handset.Ready());

  const RunResult r = Cli({"--json", firmware_.string()});

  // In --json mode standard output carries only the object. The progress text is looked for on
  // standard error.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Upgrade is in progress"), std::string::npos) << "human output on standard error";
  const json result = Result(r);
  EXPECT_EQ(result["outcome"], "completed");
  ASSERT_EQ(result["attempts"].size(), 1u) << r.out;
  const json& attempt = result["attempts"][0];
  ASSERT_TRUE(attempt.contains("port") && attempt.contains("transfer")) << attempt.dump(1);
  EXPECT_EQ(attempt["port"], handset.Link().string());
  EXPECT_EQ(attempt["transfer"]["speed"], 460800);
  EXPECT_EQ(attempt["transfer"]["segments_acknowledged"], 2);
  // The image is 200 KiB and the part after its first 128 KiB is sent: 204800 - 131072 = 73728
  // bytes.
  EXPECT_EQ(attempt["transfer"]["image_bytes_sent"], 200 * 1024 - 128 * 1024);
  EXPECT_GT(attempt["transfer"]["line_bytes_sent"], 0);
  EXPECT_EQ(attempt["transfer"]["retransmissions"], 0);
  const json& ms = attempt["durations_ms"];
  // The four phases are parts of the run, so their sum can never exceed the total; gaps between
  // them may make the total larger.
  EXPECT_GE(ms["total"].get<int>(), ms["search"].get<int>() + ms["dialogue"].get<int>() + ms["switch"].get<int>() +
                                        ms["transfer"].get<int>());
  EXPECT_GT(ms["transfer"].get<int>(), 0);
  EXPECT_TRUE(handset.WaitForEnd(10s));

  // The handset has gone (with its .reg entries); the settings still remember its port.
  std::ofstream(registry_) << "Windows Registry Editor Version 5.00\r\n";
  // After the registry is cut back to its bare header, --list finds no port, but the settings
  // still hold the one the upgrade used.
  const RunResult list = Cli({"--list", "--json"});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  const json listed = Result(list);
  ASSERT_TRUE(listed["remembered"].is_object()) << list.out;
  EXPECT_EQ(listed["remembered"]["port"], handset.Link().string());
  EXPECT_EQ(listed["remembered"]["speed"], attempt["speed"]);
}

// The stronger encoder, asked for on the command line or in the settings: the handset
// inflates what it receives into the image, byte for byte, and fewer bytes go on the line.
TEST_F(CliResultsTest, BestCompressionUpgradesTheHandsetByteForByte) {
  std::ifstream in(firmware_, std::ios::binary);
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  // The hash starts 0x20000 bytes (128 KiB) into the image, at the part the handset receives,
  // which is what its report digests.
  const std::string sentSha = test::Sha256Hex(image.data() + 0x20000, image.size() - 0x20000);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* setting;  // DOWNLOAD/COMPRESSION in the settings file, or null
  };
  const Case cases[] = {
      {"zlib's default", {}, nullptr},
      {"--compression best", {"--compression", "best"}, nullptr},
      {"the setting", {}, "best"},
  };
  std::vector<std::int64_t> lineBytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting is written for every case, empty for the first two. Only the third run reads
    // "best" from the file, and no earlier value carries over.
    WriteSetting("DOWNLOAD", "COMPRESSION", c.setting ? c.setting : "");
    SimHandset handset(dir_, "phone", registry_, kTimeScale);
    ASSERT_TRUE(handset.Ready());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--json", firmware_.string()});
    const RunResult r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const json result = Result(r);
    const json& transfer = result["attempts"][0]["transfer"];
    EXPECT_GT(transfer["throughput"].get<std::int64_t>(), 0) << transfer.dump();
    lineBytes.push_back(transfer["line_bytes_sent"].get<std::int64_t>());
    ASSERT_TRUE(handset.WaitForEnd(10s));
    EXPECT_EQ(handset.Report()["image"]["sha256"], sentSha);
  }
  // The best encoder puts fewer bytes on the line than the default. The setting gives exactly the
  // count of the flag, so both select the same encoder.
  EXPECT_LT(lineBytes[1], lineBytes[0]);
  EXPECT_EQ(lineBytes[2], lineBytes[1]);
}

TEST_F(CliResultsTest, JsonTellsRetransmissionsRefusalsAndAMissingHandset) {
  {
    // One corrupted reply costs one retransmission, and the upgrade still completes.
    SimHandset handset(dir_, "phone", registry_, kTimeScale, {"--corrupt-reply", "1"});
    ASSERT_TRUE(handset.Ready());
    const json result = Result(Cli({"--json", firmware_.string()}));
    EXPECT_EQ(result["outcome"], "completed");
    EXPECT_EQ(result["attempts"][0]["transfer"]["retransmissions"], 1) << result.dump(1);
  }
  {
    // A handset reporting v2.16 is newer than the v2.15 image. Without --allow-downgrade the run
    // refuses with exit 1 and the older_mmi verdict.
    SimHandset handset(dir_, "phone", registry_, kTimeScale, {"--sys-version", "VZM_v2.16_ML_VL_Mar 21 2016 14:05:09"});
    ASSERT_TRUE(handset.Ready());
    const RunResult r = Cli({"--json", firmware_.string()});
    EXPECT_EQ(r.exitCode, 1);
    const json result = Result(r);
    EXPECT_EQ(result["outcome"], "refused");
    EXPECT_EQ(result["text"], "The selected SW is lower version!");
    EXPECT_EQ(result["attempts"][0]["decision"]["verdict"], "older_mmi");
  }
  // A registry holding only its header lists no handset, so the run ends with exit 3 and outcome
  // no_handset.
  std::ofstream(registry_) << "Windows Registry Editor Version 5.00\r\n";
  const RunResult none = Cli({"--json", firmware_.string()});
  EXPECT_EQ(none.exitCode, 3);
  const json result = Result(none);
  EXPECT_EQ(result["outcome"], "no_handset");
  EXPECT_EQ(result["exit_status"], 3);
}

TEST_F(CliResultsTest, ListShowsEveryPortWithWhatIdentifiesIt) {
  SimHandset first(dir_, "one", registry_, kTimeScale, {"--usb-serial", "FT0001"});
  // --registry-append makes the second handset add its entries to the file the first one wrote, so
  // both are listed.
  SimHandset second(dir_, "two", registry_, kTimeScale, {"--registry-append", "--usb-serial", "FT0002"});
  ASSERT_TRUE(first.Ready() && second.Ready());

  const RunResult text = Cli({"--list"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("handset candidate   USB 0403:6015 serial FT0001"), std::string::npos) << text.out;
  // The scratch config has never held a port, so the text says none is remembered and the JSON
  // holds null.
  EXPECT_NE(text.out.find("The settings remember no port yet."), std::string::npos) << text.out;

  const json listed = Result(Cli({"--list", "--json"}));
  ASSERT_EQ(listed["ports"].size(), 2u) << listed.dump(1);
  for (const json& port : listed["ports"]) {
    EXPECT_TRUE(port["candidate"]);
    EXPECT_FALSE(port["modem_handset"]);
    EXPECT_EQ(port["usb"], "0403:6015");
  }
  EXPECT_EQ(listed["ports"][0]["serial"], "FT0001");
  EXPECT_EQ(listed["remembered"], nullptr);
}

TEST_F(CliResultsTest, ListShowsAModemModeHandset) {
  // A handset in modem mode is listed with its modem description but not as an upgrade candidate.
  SimHandset modem(dir_, "modem", registry_, kTimeScale, {"--modem"});
  ASSERT_TRUE(modem.Ready());
  const json listed = Result(Cli({"--list", "--json"}));
  ASSERT_EQ(listed["ports"].size(), 1u) << listed.dump(1);
  EXPECT_EQ(listed["ports"][0]["name"], modem.Link().string());
  EXPECT_TRUE(listed["ports"][0]["modem_handset"]);
  EXPECT_FALSE(listed["ports"][0]["candidate"]);
  EXPECT_EQ(listed["ports"][0]["modem_description"], "Velmora VZ USB Modem");
}

}  // namespace
}  // namespace test
