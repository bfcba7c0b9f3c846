// Several handsets from one simulator (--count) with faults for one of them (--handset), a
// handset that stays after its upgrade (--stay), and handsets swapped on the cable.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include "sim_peer.h"

namespace simtest {
namespace {

// A temporary folder shared by several simulators.
struct Folder {
  Folder() {
    char pattern[] = "/tmp/vzsim-station-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string path;
};

std::vector<std::string> station(unsigned count, std::vector<std::string> more) {
  std::vector<std::string> options{"--count", std::to_string(count)};
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// Every value that follows `prefix` in `text`, up to the next quote.
std::vector<std::string> values_after(const std::string& text, const std::string& prefix) {
  std::vector<std::string> values;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    const size_t from = at + prefix.size();
    values.push_back(text.substr(from, text.find('"', from) - from));
  }
  return values;
}

TEST(SimStation, CountPlaysHandsetsOnTheirOwnPortsListedInOneRegistryFile) {
  Folder folder;
  const std::string reg = folder.path + "/station.reg";
  SimProcess sim(station(3, {"--registry-out", reg}), folder.path, 3);

  const std::string text = read_text_file(reg);
  EXPECT_NE(text.find("\"Count\"=dword:00000003"), std::string::npos) << text;
  const std::vector<std::string> ports = values_after(text, "\"PortName\"=\"");
  EXPECT_EQ(std::set<std::string>(ports.begin(), ports.end()),
            (std::set<std::string>{sim.link(1), sim.link(2), sim.link(3)}));
  const std::vector<std::string> serials = values_after(text, "FTDIBUS\\\\VID_0403+PID_6015+");
  EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), 3u) << text;

  for (unsigned k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    Peer peer(sim.link(k), 115200);
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(peer.command("AT", 1, 8000), "OK\r\n");
  }

  // One plugged in later joins the same file and leaves it again.
  {
    SimProcess later({"--registry-out", reg, "--registry-append"});
    EXPECT_NE(read_text_file(reg).find("\"Count\"=dword:00000004"), std::string::npos);
    Peer peer(later.link(), 115200);
    EXPECT_EQ(peer.command("AT", 1, 8000), "OK\r\n");
    peer.close_port();
    EXPECT_EQ(later.stop(), 0);
  }
  EXPECT_NE(read_text_file(reg).find("\"Count\"=dword:00000003"), std::string::npos);

  EXPECT_EQ(sim.stop(), 0);
  for (unsigned k = 1; k <= 3; ++k) {
    EXPECT_TRUE(sim.link_target(k).empty()) << k;
    EXPECT_NE(sim.report(k).find("\"outcome\": \"stopped\""), std::string::npos) << k;
  }
  EXPECT_FALSE(std::filesystem::exists(reg));
}

// A fault given after --handset 2 shows on handset 2 only; what comes before the first
// --handset applies to all of them.
TEST(SimStation, OptionsAfterHandsetApplyToThatHandsetOnly) {
  struct Case {
    std::vector<std::string> options;
    std::string command;
    int lines;
    std::string others, second;
  } cases[] = {
      {{"--handset", "2", "--sys-version", "VZM_v2.15_ML_VL_Jan 5 2017 08:00:00"}, "AT+SYSVer", 1,
       "OK+SYSVer:VZM_v2.14_ML_VL_Mar 21 2016 14:05:09\r\n", "OK+SYSVer:VZM_v2.15_ML_VL_Jan 5 2017 08:00:00\r\n"},
      {{"--handset", "2", "--emergency"}, "at+ggmr", 2, "VZ_SAT_VEL_NORMAL_V1.4.1 Mar 21 2016 14:05:09\r\nOK\r\n",
       "EMERGENCY\r\nOK\r\n"},
      {{"--handset", "2", "--speeds", "460800"}, "AT", 1, "OK\r\n", ""},
      {{"--nv", "1.10", "--handset", "2", "--nv", "1.20"}, "AT+MMI=\"NV_VER_CHECK\"", 1, "NV_VER1.10\r\n",
       "NV_VER1.20\r\n"},
      {{"--handset", "3", "--emergency", "--handset", "2", "--silent-sysver", "--handset", "3", "--nv", "1.30"},
       "AT+SYSVer", 1, "OK+SYSVer:VZM_v2.14_ML_VL_Mar 21 2016 14:05:09\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    SimProcess sim(station(3, c.options), {}, 3);
    for (unsigned k = 1; k <= 3; ++k) {
      SCOPED_TRACE(k);
      Peer peer(sim.link(k), 115200);
      const std::string& expected = k == 2 ? c.second : c.others;
      EXPECT_EQ(peer.command(c.command, c.lines, expected.empty() ? 600 : 8000), expected);
    }
  }
}

TEST(SimStation, RefusesHandsetOptionsThatCannotApply) {
  const std::vector<std::string> cases[] = {
      {"--handset", "1", "--emergency"},                 // no --count
      {"--count", "2", "--handset", "3", "--emergency"},  // no such handset
      {"--count", "2", "--handset", "0"},
      {"--count", "2", "--handset", "x"},
      {"--count", "0"},
      {"--count", "65"},
      {"--count", "2", "--handset", "2", "--link", "elsewhere"},
      {"--count", "2", "--handset", "2", "--report", "elsewhere.json"},
      {"--count", "2", "--handset", "2", "--nv", "1.0"},
      {"--count", "2", "--handset", "2", "--swap-after", "100"},  // without --stay
      {"--swap-after", "100"},
  };
  for (const auto& args : cases) {
    SimProcess sim(args);
    EXPECT_EQ(sim.wait_exit(5000), 2) << testing::PrintToString(args);
  }
}

TEST(SimStation, HandsetThatStaysAnswersAgainAfterEachUpgrade) {
  // Either way the handset reboots once per upgrade: after the finish, or for the NV rebuild.
  struct Case {
    std::string nv;
    const char* outcome;
  } cases[] = {{"1.00", "completed"}, {"1.10", "completed_nv_rebuild"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    // It keeps its versions: each round's image differs from what it runs, NV included.
    SimProcess sim({"--stay", "--keep-versions", "--time-scale", "0.05"});
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(upgrade(sim.link(), make_image(c.nv)));
      ASSERT_TRUE(sim.wait_for_relink(5000));
      if (c.nv != "1.00") {
        Peer rebooted(sim.link(), 115200);
        EXPECT_EQ(rebooted.command("AT+MMI=\"NVM_BUILD\"", 1, 8000), "OK\r\n");
        rebooted.close_port();
        // Complete with the rebuild: it stays on the bus in its normal mode.
        EXPECT_EQ(sim.wait_exit(300), -1);
      }
      Peer peer(sim.link(), 115200);
      ASSERT_TRUE(peer.ok());
      EXPECT_EQ(peer.command("AT+SYSVer", 1, 8000), "OK+SYSVer:VZM_v2.14_ML_VL_Mar 21 2016 14:05:09\r\n");
      EXPECT_EQ(peer.command("AT+UPAPP"), "ERROR\r\n") << "in its normal mode again";
    }
    EXPECT_EQ(sim.stop(), 0);
    const std::string report = sim.report();
    EXPECT_NE(report.find("\"upgrades_completed\": 2"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string("\"outcome\": \"") + c.outcome + "\""), std::string::npos);
    EXPECT_NE(report.find("\"reboots\": 2,"), std::string::npos);
    EXPECT_NE(report.find("\"complete\": true"), std::string::npos) << "the last upgrade's image";
  }
}

// After its upgrade the handset runs what it received: it answers with the image's versions
// from then on, in its own words (the handset's stack word, one underscore before the date).
TEST(SimStation, HandsetThatStaysRunsTheVersionsOfTheImageItReceived) {
  Bytes image = make_image("1.10");
  const auto put = [&image](size_t at, const std::string& text) { std::copy(text.begin(), text.end() + 1, &image[at]); };
  put(1000, "A0712639-C1F7-43ad-887E-42BA1473A4BBVZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ");
  put(2000, "VZM_v2.15_ML_VL__Mar 22 2016 10:00:00");
  SimProcess sim({"--stay", "--time-scale", "0.05"});
  ASSERT_TRUE(upgrade(sim.link(), image));
  ASSERT_TRUE(sim.wait_for_relink(5000));
  {
    Peer rebooted(sim.link(), 115200);
    EXPECT_EQ(rebooted.command("AT+MMI=\"NVM_BUILD\"", 1, 8000), "OK\r\n");
    rebooted.close_port();
  }
  EXPECT_EQ(sim.wait_exit(300), -1) << "it stays, with the rebuild done";
  Peer peer(sim.link(), 115200);
  ASSERT_TRUE(peer.ok());
  EXPECT_EQ(peer.command("at+ggmr", 2, 8000), "VZ_SAT_VEL_NORMAL_V1.4.2 Mar 21 2016 14:05:09\r\nOK\r\n");
  EXPECT_EQ(peer.command("AT+SYSVer", 1, 8000), "OK+SYSVer:VZM_v2.15_ML_VL_Mar 22 2016 10:00:00\r\n");
  EXPECT_EQ(peer.command("AT+MMI=\"NV_VER_CHECK\"", 1, 8000), "NV_VER1.10\r\n");
  EXPECT_EQ(peer.command("AT+HWVER", 2, 8000), "+HWVER: S9AA0000000 V1.2.3\r\nOK\r\n")
      << "the bootloader area was not sent: its text stays";
  EXPECT_EQ(sim.stop(), 0);
}

// Probes AT every 20 ms until the answer is (or is not) there; false when that does not
// happen within 10 s.
bool wait_for_answer(Peer& peer, bool answered) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if ((peer.command("AT", 1, 200) == "OK\r\n") == answered) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(SimStation, HandsetSwappedAfterItsUpgradeIsAwayForTheGapThenAnotherAnswers) {
  SimProcess sim({"--stay", "--time-scale", "0.1", "--swap-after", "3000", "--swap-gap", "5000"});
  ASSERT_TRUE(upgrade(sim.link(), make_image()));
  ASSERT_TRUE(sim.wait_for_relink(5000));
  const std::string port = sim.link_target();
  Peer peer(sim.link(), 115200);
  EXPECT_TRUE(wait_for_answer(peer, false)) << "the handset behind the cable is gone";
  EXPECT_TRUE(wait_for_answer(peer, true)) << "another one answers";
  EXPECT_EQ(sim.link_target(), port) << "the converter in the cable stays";
  EXPECT_FALSE(peer.hung_up_within(50));
  EXPECT_EQ(sim.stop(), 0);
  const std::string report = sim.report();
  EXPECT_NE(report.find("\"swaps\": 1"), std::string::npos) << report;
  EXPECT_NE(report.find("\"upgrades_completed\": 1"), std::string::npos);
}

// SIGUSR1 swaps at once, also in the middle of the download switch: the new handset answers
// as switched on. A station passes the signal on to its handsets.
TEST(SimStation, SignalSwapsTheHandsetAtOnce) {
  struct Case {
    std::vector<std::string> options;
    unsigned count;
  } cases[] = {{{"--swap-gap", "300"}, 0}, {station(2, {"--swap-gap", "300"}), 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    SimProcess sim(c.options, {}, c.count);
    const unsigned k = c.count;
    Peer peer(sim.link(k), 115200);
    ASSERT_EQ(peer.command("AT+MMI=\"USB_DOWNLOAD\"", 1, 8000), "OK\r\n");
    peer.set_speed(460800);
    sim.signal(SIGUSR1);
    EXPECT_TRUE(wait_for_answer(peer, false));
    EXPECT_TRUE(wait_for_answer(peer, true));
    EXPECT_EQ(peer.command("AT+UPAPP"), "ERROR\r\n") << "not in the download switch any more";
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_NE(sim.report(k).find("\"swaps\": 1"), std::string::npos) << sim.report(k);
  }
}

}  // namespace
}  // namespace simtest
