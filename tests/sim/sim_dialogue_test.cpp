// The AT dialogue, speeds, the download-switch faults, the reset through the link, the
// .reg file and the stop by signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "sim_peer.h"

namespace simtest {
namespace {

const std::string kUpmode = "AT+UPMODE=507;+CEXT=1";

// Runs the normal-mode questions and the switch to download mode up to "+UPAPP".
void reach_upapp(Peer& peer) {
  // ASSERT_EQ inside a void helper returns only from reach_upapp, so a failed step here lets the
  // calling test continue, and its own next expectations then fail as well.
  ASSERT_EQ(peer.command(kUpmode), "OK\r\n");
  ASSERT_EQ(peer.command("AT+MMI=\"USB_DOWNLOAD\""), "OK\r\n");
  // The speed changes after the "OK" to USB_DOWNLOAD and before AT+UPAPP. This is the same order
  // the dialogue test follows, and its report must list 115200 then 460800.
  peer.set_speed(460800);
  ASSERT_EQ(peer.command("AT+UPAPP"), "+UPAPP\r\n");
}

TEST(SimDialogue, AnswersTheProductsCommandsInOrderAndReportsThem) {
  SimProcess sim({});
  Peer peer(sim.link(), 115200);
  ASSERT_TRUE(peer.ok());
  EXPECT_EQ(peer.command(kUpmode), "OK\r\n");
  // The second argument is given on the commands whose answer holds two CRLF-ended lines, the text
  // and then "OK".
  EXPECT_EQ(peer.command("at+hwver", 2), "+HWVER: S9AA0000000 V1.2.3\r\nOK\r\n");
  EXPECT_EQ(peer.command("at+ggmr", 2), "VZ_SAT_VEL_NORMAL_V1.4.1 Mar 21 2016 14:05:09\r\nOK\r\n");
  EXPECT_EQ(peer.command("AT+MMI=\"NV_VER_CHECK\""), "NV_VER1.00\r\n");
  EXPECT_EQ(peer.command("AT"), "OK\r\n");
  // No "OK" follows the system version: it would answer the product's next command.
  EXPECT_EQ(peer.command("AT+SYSVer") + peer.read_for(100), "OK+SYSVer:VZM_v2.14_ML_VL_Mar 21 2016 14:05:09\r\n");
  EXPECT_EQ(peer.command("AT+MMI=\"USB_DOWNLOAD\""), "OK\r\n");
  peer.set_speed(460800);
  EXPECT_EQ(peer.command("AT+UPAPP"), "+UPAPP\r\n");
  EXPECT_EQ(peer.command("AT+UPGRADE"), "+START\r\n");
  peer.close_port();
  EXPECT_EQ(sim.stop(), 0);

  const std::string report = sim.report();
  EXPECT_NE(report.find("\"outcome\": \"stopped\""), std::string::npos);
  // The report is JSON text, so the quotes inside the MMI commands appear escaped, hence the
  // backslash-quote pairs.
  const char* order[] = {"AT+UPMODE=507;+CEXT=1", "at+hwver", "at+ggmr", "AT+MMI=\\\"NV_VER_CHECK\\\"", "AT",
                         "AT+SYSVer", "AT+MMI=\\\"USB_DOWNLOAD\\\"", "AT+UPAPP", "AT+UPGRADE"};
  size_t at = 0;
  // Each search starts at the position of the previous match, so the loop checks order as well as
  // presence. The closing quote in the pattern keeps "AT" from matching "AT+UPMODE" or any other
  // longer command.
  for (const char* command : order) {
    at = report.find(std::string("\"command\": \"") + command + "\"", at);
    ASSERT_NE(at, std::string::npos) << command;
  }
  // The layout is matched exactly: both speeds on their own lines, 115200 before 460800 and no
  // third entry.
  EXPECT_NE(report.find("\"speeds_seen\": [\n    115200,\n    460800\n  ]"), std::string::npos) << report;
}

TEST(SimDialogue, VersionTextsAndEmergencyComeFromOptions) {
  // The NV value "1.1 " keeps its trailing space in the answer. Both it and the default "1.00" are
  // four characters, while "1.0" is refused in RefusesBadUsage.
  SimProcess sim({"--bsp", "S8AB1234567 V2.0.1", "--sw-version", "VZ_SAT_X_V1.5.0 Jan 5 2017 08:00:00", "--nv",
                  "1.1 ", "--sys-version", "SOCMN_3.1.7_GL_VL_Jan 5 2017 08:00:00"});
  Peer peer(sim.link(), 115200);
  EXPECT_EQ(peer.command("at+hwver", 2), "+HWVER: S8AB1234567 V2.0.1\r\nOK\r\n");
  EXPECT_EQ(peer.command("at+ggmr", 2), "VZ_SAT_X_V1.5.0 Jan 5 2017 08:00:00\r\nOK\r\n");
  EXPECT_EQ(peer.command("AT+MMI=\"NV_VER_CHECK\""), "NV_VER1.1 \r\n");
  EXPECT_EQ(peer.command("AT+SYSVer"), "OK+SYSVer:SOCMN_3.1.7_GL_VL_Jan 5 2017 08:00:00\r\n");

  // A second simulator runs beside the first with its own link; with --emergency its ggmr answer
  // is "EMERGENCY" in place of the version text.
  SimProcess emergency({"--emergency"});
  Peer peer2(emergency.link(), 115200);
  EXPECT_EQ(peer2.command("at+ggmr", 2), "EMERGENCY\r\nOK\r\n");
}

TEST(SimDialogue, AnswersOnlyAtTheSpeedsItIsToldAndIgnoresTheRest) {
  struct Case {
    const char* speeds;
    bool at_115200, at_460800;
  } cases[] = {{"both", true, true}, {"115200", true, false}, {"460800", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speeds);
    // Each case starts a fresh simulator; a speed it is not told to serve is opened anyway, and
    // the bytes sent there must go unanswered.
    SimProcess sim({"--speeds", c.speeds});
    // The product closes and reopens the port between probes and speeds.
    for (unsigned speed : {115200u, 460800u}) {
      SCOPED_TRACE(speed);
      Peer peer(sim.link(), speed);
      bool answers = speed == 115200 ? c.at_115200 : c.at_460800;
      // Silence is awaited long enough for the handset to have read (and ignored) the bytes;
      // an answer is given the time a sanitizer build of the handset may need on a busy machine.
      EXPECT_EQ(peer.command("AT", 1, answers ? 8000 : 600), answers ? "OK\r\n" : "");
    }
    sim.stop();
    // ignored_bytes is non-zero exactly when one speed is unserved. For example, in the "115200"
    // case the AT sent at 460800 is dropped and counted.
    EXPECT_EQ(sim.report().find("\"ignored_bytes\": 0") == std::string::npos, !(c.at_115200 && c.at_460800));
  }
}

TEST(SimDialogue, DownloadSwitchFaults) {
  {
    SimProcess sim({"--no-upapp"});
    Peer peer(sim.link(), 115200);
    ASSERT_EQ(peer.command("AT+MMI=\"USB_DOWNLOAD\""), "OK\r\n");
    peer.set_speed(460800);
    // With --no-upapp the switch is still acknowledged, but AT+UPAPP gets nothing within 300 ms.
    EXPECT_EQ(peer.command("AT+UPAPP", 1, 300), "");
  }
  {
    SimProcess sim({"--silent-upgrade"});
    Peer peer(sim.link(), 115200);
    reach_upapp(peer);
    EXPECT_EQ(peer.command("AT+UPGRADE", 1, 300), "");
    // The retry stays silent too: --silent-upgrade never answers AT+UPGRADE.
    EXPECT_EQ(peer.command("AT+UPGRADE", 1, 300), "");
  }
  {
    SimProcess sim({"--upgrade-error-once"});
    Peer peer(sim.link(), 115200);
    reach_upapp(peer);
    EXPECT_EQ(peer.command("AT+UPGRADE"), "ERROR\r\n");
    // With --upgrade-error-once only the first AT+UPGRADE gets "ERROR"; the same command sent
    // again starts the upgrade.
    EXPECT_EQ(peer.command("AT+UPGRADE"), "+START\r\n");
  }
}

// The first reset follows the "OK" to the switch; each further one comes instead of the
// answer to AT+UPAPP. After every reset the handset is back under the same link, in download
// mode.
TEST(SimDialogue, ResetsDuringTheDownloadSwitchAndComesBackUnderTheSameLink) {
  struct Case {
    const char* option;
    unsigned resets;
  } cases[] = {{"--reset-on-switch", 1}, {"--reset-on-switch=2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // The time scale of 0.05 shortens the handset's reset timing, so each hang-up and relink fits
    // inside the 2000 ms waits below.
    SimProcess sim({c.option, "--time-scale", "0.05"});
    // The Peer is held by pointer so that after each reset it can be replaced by one opened on the
    // recreated link.
    auto peer = std::make_unique<Peer>(sim.link(), 115200);
    ASSERT_EQ(peer->command("AT+MMI=\"USB_DOWNLOAD\""), "OK\r\n");
    for (unsigned reset = 1; reset <= c.resets; ++reset) {
      SCOPED_TRACE(reset);
      // The link target is taken before the hang-up, so that wait_for_new_link can tell the
      // recreated link from the old one.
      const std::string before = sim.link_target();
      if (reset > 1) {
        EXPECT_EQ(peer->command("AT+UPAPP", 1, 1000), "") << "no answer, a reset instead";
      }
      EXPECT_TRUE(peer->hung_up_within(2000));
      ASSERT_TRUE(sim.wait_for_new_link(before, 2000));
      peer->close_port();
      // After a reset the handset is already in download mode, so the new port opens straight at
      // 460800.
      peer = std::make_unique<Peer>(sim.link(), 460800);
      ASSERT_TRUE(peer->ok());
    }
    EXPECT_EQ(peer->command("AT+UPAPP"), "+UPAPP\r\n");
    EXPECT_EQ(peer->command("AT+UPGRADE"), "+START\r\n");
    sim.stop();
    const std::string report = sim.report();
    // The trailing comma keeps a count of 1 from matching 10 or more.
    EXPECT_NE(report.find("\"resets\": " + std::to_string(c.resets) + ","), std::string::npos) << report;
    // The commands as the handset heard them: one AT+UPAPP per reset after the first, then
    // the one it answered.
    size_t upapps = 0;
    // Each search resumes one past the last match. With two resets, the silent AT+UPAPP plus the
    // answered one make 2.
    for (size_t at = report.find("\"AT+UPAPP\""); at != std::string::npos; at = report.find("\"AT+UPAPP\"", at + 1))
      ++upapps;
    EXPECT_EQ(upapps, c.resets);
  }
}

TEST(SimDialogue, RegistryFileListsEachHandsetAndLosesItOnExit) {
  char pattern[] = "/tmp/vzsim-reg-XXXXXX";
  // mkdtemp rewrites the X's in place; both simulators write the same dev.reg inside that
  // directory.
  const std::string shared = mkdtemp(pattern);
  const std::string reg = shared + "/dev.reg";
  auto first = std::make_unique<SimProcess>(std::vector<std::string>{"--registry-out", reg});
  // The second process appends to the first one's file instead of starting a new one, which is why
  // Count reads 2.
  auto second = std::make_unique<SimProcess>(std::vector<std::string>{"--registry-out", reg, "--registry-append"});

  std::string text = read_text_file(reg);
  // rfind with position 0 is a prefix test: it returns 0 only if the file begins with the header
  // line.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM]"), std::string::npos);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\services\\FTSER2K_QV_VZ_MINI\\Enum]"),
            std::string::npos);
  EXPECT_NE(text.find("\"Count\"=dword:00000002"), std::string::npos) << text;
  for (const SimProcess* sim : {first.get(), second.get()}) {
    EXPECT_NE(text.find("=\"" + sim->link() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\\Device Parameters]\n\"PortName\"=\"" + sim->link() + "\""), std::string::npos);
  }

  // Stopping the first handset removes its entries, lowers Count to 1, and takes its link away,
  // while the file stays for the second.
  EXPECT_EQ(first->stop(), 0);
  text = read_text_file(reg);
  EXPECT_EQ(text.find("\"" + first->link() + "\""), std::string::npos);
  EXPECT_NE(text.find("\"" + second->link() + "\""), std::string::npos);
  EXPECT_NE(text.find("\"Count\"=dword:00000001"), std::string::npos);
  EXPECT_TRUE(first->link_target().empty());

  EXPECT_EQ(second->stop(), 0);
  // Once the last handset stops, the file itself is gone, so access() fails.
  EXPECT_NE(access(reg.c_str(), F_OK), 0);
  std::filesystem::remove_all(shared);
}

TEST(SimDialogue, RefusesBadUsage) {
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"--nv", "1.0"}},          {{"--speeds", "9600"}},          {{"--seg-error", "3"}},
               {{"--reset-on-switch=0"}}, {{"--reset-on-switch=two"}}, {{"--reset-on-switch="}},
               {{"--bogus"}}};
  for (const Case& c : cases) {
    SimProcess sim(c.args);
    // Exit status 2 marks refused usage; the first argument labels the case in the failure
    // message.
    EXPECT_EQ(sim.wait_exit(5000), 2) << c.args[0];
  }
}

}  // namespace
}  // namespace simtest
