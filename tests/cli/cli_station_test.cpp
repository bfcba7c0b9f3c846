// vzmini-cli --all and --watch against several simulated handsets at once: every handset is
// upgraded on its own, one that fails never stops another, and the results name each one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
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

constexpr double kTimeScale = 0.2;
const std::vector<std::string> kSameVersion{"--sys-version", "VZM_v2.15_ML_VL_Mar 21 2016 14:05:09", "--sw-version",
                                            "VZ_SAT_VEL_NORMAL_V1.4.2 Mar 21 2016 14:05:09"};

class CliStationTest : public CliScratchTest {
 protected:
  void SetUp() override {
    CliScratchTest::SetUp();
    firmware_ = dir_ / "VZM_v2.15_test.stf";
    WriteTestFirmware(firmware_);
  }

  // A handset listed in the tests' .reg file beside the others; `extra` are its faults.
  SimHandset& Plug(const std::string& name, std::vector<std::string> extra = {}) {
    if (!handsets_.empty()) extra.insert(extra.begin(), "--registry-append");
    handsets_[name] = std::make_unique<SimHandset>(dir_, name, registry_, kTimeScale, std::move(extra));
    EXPECT_TRUE(handsets_[name]->Ready()) << name;
    return *handsets_[name];
  }
  std::string Outcome(const std::string& name) { return handsets_.at(name)->Report().value("outcome", ""); }

  std::vector<std::string> Args(const std::string& command) const {
    return {command, "--json", "--record", Record().string(), "--registry", registry_.string(), "--time-scale",
            std::to_string(kTimeScale), firmware_.string()};
  }
  fs::path Record() const { return dir_ / "bench.jsonl"; }
  std::vector<nlohmann::json> RecordLines() const {
    std::vector<nlohmann::json> lines;
    std::istringstream in(ReadText(Record()));
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return lines;
  }
  // The station's attempts by port.
  static std::map<std::string, nlohmann::json> Attempts(const std::string& out) {
    std::map<std::string, nlohmann::json> byPort;
    const nlohmann::json run = nlohmann::json::parse(out, nullptr, false);
    if (!run.is_object()) return byPort;
    for (const auto& attempt : run["attempts"]) byPort[attempt["port"].get<std::string>()] = attempt;
    return byPort;
  }
  std::string Port(const std::string& name) const { return handsets_.at(name)->Link().string(); }

  fs::path firmware_;
  std::map<std::string, std::unique_ptr<SimHandset>> handsets_;
};

TEST_F(CliStationTest, UpgradesEveryHandsetAtOnce) {
  for (const char* name : {"a", "b", "c"}) Plug(name);

  const RunResult r = RunCli(Args("--all"), dir_);

  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto attempts = Attempts(r.out);
  ASSERT_EQ(attempts.size(), 3u) << r.out;
  const auto record = RecordLines();
  ASSERT_EQ(record.size(), 3u);
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_EQ(Outcome(name), "completed") << name;
    ASSERT_EQ(attempts.count(Port(name)), 1u) << name;
    const nlohmann::json& attempt = attempts.at(Port(name));
    EXPECT_EQ(attempt["outcome"], "completed");
    EXPECT_FALSE(attempt["serial"].get<std::string>().empty());
    EXPECT_EQ(attempt["transfer"]["image_bytes_sent"], handsets_[name]->Report()["image"]["size"]);
  }
  for (const auto& line : record) {
    EXPECT_EQ(line["outcome"], "completed") << line;
    EXPECT_EQ(line["versions_before"]["mmi"], "VZM_v2.14_ML_VL_Mar 21 2016 14:05:09") << line;
    EXPECT_EQ(line["image_versions"]["mmi"], "VZM_v2.15_ML_VL__Mar 21 2016 14:05:09") << line;
    EXPECT_GT(line["duration_ms"].get<long long>(), 0);
  }
  EXPECT_NE(r.err.find("Port"), std::string::npos) << "the summary table: " << r.err;
}

// With --verify every handset's run checks its own handset after the upgrade; one that kept
// its old firmware fails alone.
TEST_F(CliStationTest, VerifyChecksEachHandsetAfterItsUpgrade) {
  Plug("new", {"--stay"});
  Plug("kept", {"--stay", "--keep-versions"});
  std::vector<std::string> args = Args("--all");
  args.insert(args.begin(), "--verify");

  const RunResult r = RunCli(args, dir_);
  handsets_["new"]->Stop();
  handsets_["kept"]->Stop();

  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  const auto attempts = Attempts(r.out);
  ASSERT_EQ(attempts.size(), 2u) << r.out;
  EXPECT_EQ(attempts.at(Port("new"))["outcome"], "completed");
  EXPECT_EQ(attempts.at(Port("new"))["verify"]["result"], "confirmed");
  EXPECT_EQ(attempts.at(Port("kept"))["outcome"], "failed");
  EXPECT_EQ(attempts.at(Port("kept"))["verify"]["result"], "other_versions");
  for (const auto& line : RecordLines()) EXPECT_TRUE(line["verify"].is_object()) << line;
}

TEST_F(CliStationTest, EachEndIsAHandsetsOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> odd;  // the faults or versions of the odd handset out
    int exitCode;
    const char* oddOutcome;  // as the station reports it
    const char* oddHandset;  // as the handset reports it
  };
  const std::vector<Case> cases = {
      {"cable pulled mid-transfer", {"--pull-cable", "0"}, 1, "failed", "cable_pulled"},
      {"already up to date", kSameVersion, 0, "up_to_date", "stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handsets_.clear();
    Plug("good1");
    Plug("odd", c.odd);
    Plug("good2");

    const RunResult r = RunCli(Args("--all"), dir_);

    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    const auto attempts = Attempts(r.out);
    ASSERT_EQ(attempts.size(), 3u) << r.out;
    EXPECT_EQ(attempts.at(Port("odd"))["outcome"], c.oddOutcome);
    for (const char* good : {"good1", "good2"}) {
      EXPECT_EQ(Outcome(good), "completed") << good;
      EXPECT_EQ(attempts.at(Port(good))["outcome"], "completed") << good;
    }
    handsets_["odd"]->Stop();
    EXPECT_EQ(Outcome("odd"), c.oddHandset);
    if (c.exitCode != 0) {
      EXPECT_NE(r.err.find(Port("odd") + ": failed"), std::string::npos) << r.err;
    }
    fs::remove(Record());
  }
}

// A second interrupt stops the running upgrades; each record keeps what was known when it
// stopped, so a handset that may be half-written is told from one never touched.
TEST_F(CliStationTest, StoppedUpgradesKeepWhatWasKnown) {
  // A megabyte through lines at the download's own speed: some seconds of transfer.
  WriteFile(firmware_, MakeImage(1024 * 1024));
  for (const char* name : {"slow1", "slow2"}) Plug(name, {"--line-rate", "460800"});
  const pid_t station = Spawn(VZMINI_CLI_PATH, Args("--all"), (dir_ / "all.out").string(),
                              (dir_ / "all.err").string(), (dir_ / "config").string());
  ASSERT_GT(station, 0);
  const auto transferring = [this](const std::string& name) {
    return ReadText(dir_ / "all.err").find(Port(name) + ": Progress: 20%") != std::string::npos;
  };
  for (int i = 0; i < 300 && !(transferring("slow1") && transferring("slow2")); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(transferring("slow1") && transferring("slow2")) << ReadText(dir_ / "all.err");
  ::kill(station, SIGTERM);  // no new handsets
  std::this_thread::sleep_for(200ms);
  ::kill(station, SIGTERM);  // no terminal to ask: the running upgrades stop
  EXPECT_EQ(WaitFor(station, 30s), 130) << ReadText(dir_ / "all.err");

  const auto lines = RecordLines();
  ASSERT_EQ(lines.size(), 2u) << ReadText(dir_ / "all.err");
  for (const auto& line : lines) {
    SCOPED_TRACE(line.dump());
    EXPECT_EQ(line["outcome"], "interrupted");
    EXPECT_TRUE(line["versions_before"].is_object());
    EXPECT_TRUE(line["image_versions"].is_object());
    ASSERT_TRUE(line["bytes"].is_number());
    EXPECT_GT(line["bytes"].get<long long>(), 0);
    EXPECT_EQ(line["text"].get<std::string>().rfind("stopped during the transfer: ", 0), 0u);
  }
}

// The first interrupt lets the upgrades end, but a run on whose port nothing has answered has
// touched nothing: it is stopped at once rather than waited for through its whole search.
TEST_F(CliStationTest, AnInterruptStopsARunOnWhosePortNoHandsetAnswered) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string quiet = ::ptsname(master);  // a port where nothing ever answers
  std::ofstream(registry_) << "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]\r\n"
                              "\"\\\\Device\\\\VZSIM_QUIET\"=\"" << quiet << "\"\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI\\Enum]\r\n"
                              "\"0\"=\"FTDIBUS\\\\VID_0403+PID_6015+QUIET\\\\0000\"\r\n\"Count\"=dword:00000001\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6015+QUIET\\0000\\"
                              "Device Parameters]\r\n\"PortName\"=\"" << quiet << "\"\r\n";
  // At the real time scale, a search where nothing answers lasts minutes.
  const pid_t station = Spawn(VZMINI_CLI_PATH,
                              {"--watch", "--json", "--registry", registry_.string(), firmware_.string()},
                              (dir_ / "watch.out").string(), (dir_ / "watch.err").string(), (dir_ / "config").string());
  ASSERT_GT(station, 0);
  const auto started = [this] { return ReadText(dir_ / "watch.err").find("upgrading it") != std::string::npos; };
  for (int i = 0; i < 100 && !started(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(started()) << ReadText(dir_ / "watch.err");
  std::this_thread::sleep_for(1s);
  ::kill(station, SIGTERM);
  const int exitCode = WaitFor(station, 30s);
  ::close(master);
  ASSERT_NE(exitCode, -1) << "the station waited for the search: " << ReadText(dir_ / "watch.err");
  const auto attempts = Attempts(ReadText(dir_ / "watch.out"));
  ASSERT_EQ(attempts.size(), 1u) << ReadText(dir_ / "watch.out");
  const nlohmann::json& attempt = attempts.begin()->second;
  EXPECT_EQ(attempt["outcome"], "interrupted") << attempt;
  EXPECT_EQ(attempt["text"], "stopped before a handset answered on the port") << attempt;
}

TEST_F(CliStationTest, NoHandsetIsExitThree) {
  std::ofstream(registry_) << "Windows Registry Editor Version 5.00\r\n\r\n";
  const RunResult r = RunCli(Args("--all"), dir_);
  EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
  const nlohmann::json run = nlohmann::json::parse(r.out, nullptr, false);
  EXPECT_EQ(run["outcome"], "no_handset") << r.out;
}

TEST_F(CliStationTest, WatchUpgradesEachHandsetOnceAsItIsPluggedIn) {
  Plug("first");
  const pid_t station = Spawn(VZMINI_CLI_PATH, Args("--watch"), (dir_ / "watch.out").string(),
                              (dir_ / "watch.err").string(), (dir_ / "config").string());
  ASSERT_GT(station, 0);
  ASSERT_TRUE(handsets_["first"]->WaitForEnd(60s));
  EXPECT_EQ(Outcome("first"), "completed");
  // Plugged in after the first is done (and gone), while the station watches.
  Plug("second");
  ASSERT_TRUE(handsets_["second"]->WaitForEnd(60s));
  EXPECT_EQ(Outcome("second"), "completed");
  // Let the station see the second's end before it is asked to stop.
  for (int i = 0; i < 100 && RecordLines().size() < 2; ++i) std::this_thread::sleep_for(100ms);
  ::kill(station, SIGTERM);
  const int exitCode = WaitFor(station, 30s);

  EXPECT_EQ(exitCode, 0) << ReadText(dir_ / "watch.err");
  const auto attempts = Attempts(ReadText(dir_ / "watch.out"));
  EXPECT_EQ(attempts.size(), 2u) << ReadText(dir_ / "watch.out");
  EXPECT_EQ(RecordLines().size(), 2u) << "each handset upgraded exactly once";
}

// The port stays when handsets are swapped on one cable: the handset that stays after its
// upgrade is left alone, a new one behind the same port is upgraded in its turn.
TEST_F(CliStationTest, WatchTellsASwappedHandsetFromTheOneThatStays) {
  Plug("stays", {"--stay"});
  // Swapped 2 s (at the tests' time scale) after each upgrade it completed.
  Plug("swapped", {"--stay", "--swap-after", "10000", "--swap-gap", "10000"});
  const pid_t station = Spawn(VZMINI_CLI_PATH, Args("--watch"), (dir_ / "watch.out").string(),
                              (dir_ / "watch.err").string(), (dir_ / "config").string());
  ASSERT_GT(station, 0);
  // The one that stayed, the swapped one, and the one that took its place; by then a wrong
  // second upgrade of the one that stayed (which completed first) would have shown, and the
  // next swap is still 2 s away.
  for (int i = 0; i < 300 && RecordLines().size() < 3; ++i) std::this_thread::sleep_for(100ms);
  ::kill(station, SIGTERM);
  const int exitCode = WaitFor(station, 30s);
  handsets_["stays"]->Stop();
  handsets_["swapped"]->Stop();

  EXPECT_EQ(exitCode, 0) << ReadText(dir_ / "watch.err");
  std::map<std::string, int> upgrades;
  for (const auto& line : RecordLines()) {
    EXPECT_EQ(line["outcome"], "completed") << line;
    ++upgrades[line["port"].get<std::string>()];
  }
  EXPECT_EQ(upgrades[Port("stays")], 1) << ReadText(dir_ / "watch.err");
  EXPECT_EQ(upgrades[Port("swapped")], 2) << ReadText(dir_ / "watch.err");
  EXPECT_EQ(handsets_["stays"]->Report()["upgrades_completed"], 1);
  EXPECT_EQ(handsets_["swapped"]->Report()["upgrades_completed"], 2);
  EXPECT_EQ(handsets_["swapped"]->Report()["swaps"], 1);
}

}  // namespace
}  // namespace test
