// vzmini-cli against simulated handsets: the exit status of each outcome, the log file and
// two phones in a row.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "sim_handset.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kTimeScale = 0.2;

// "[yyyy/mm/dd hh:mm:ss.mmm]" followed by "T: ", "R: " or one blank.
bool HasLogStamp(const std::string& line) {
  // Each 'd' in the shape accepts any digit; every other character must match exactly.
  const std::string shape = "[dddd/dd/dd dd:dd:dd.ddd]";
  // At least one character must follow the stamp, so rest[0] below always exists.
  if (line.size() < shape.size() + 1) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return false;
  }
  const std::string rest = line.substr(shape.size());
  // rfind(text, 0) == 0 is a prefix test: the stamp must be followed by "T: ", "R: " or a blank.
  return rest.rfind("T: ", 0) == 0 || rest.rfind("R: ", 0) == 0 || rest[0] == ' ';
}

// A simulated handset at the tests' time scale.
class Handset : public SimHandset {
 public:
  Handset(const fs::path& dir, const std::string& name, const fs::path& registry, std::vector<std::string> extra = {})
      : SimHandset(dir, name, registry, kTimeScale, std::move(extra)) {}
  // Only the outcome "completed" counts; "completed_nv_rebuild" does not.
  bool Completed() const { return Report()["outcome"] == "completed"; }
};

class CliSimTest : public CliScratchTest {
 protected:
  void SetUp() override {
    CliScratchTest::SetUp();
    firmware_ = dir_ / "VZM_v2.15_test.stf";
    WriteTestFirmware(firmware_);
  }

  // No firmware path is appended, so callers place it themselves, for example after --next or
  // --no.
  std::vector<std::string> Args(std::vector<std::string> args) const {
    std::vector<std::string> all{"--registry", registry_.string(), "--time-scale", std::to_string(kTimeScale)};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  RunResult Cli(std::vector<std::string> args) { return RunCli(Args(std::move(args)), dir_); }
  // Starts vzmini-cli with the firmware and a log; its output goes to `out`.
  pid_t StartCli(const fs::path& out, const std::string& in = "/dev/null") const {
    // Standard input defaults to /dev/null, giving a run with no user at a terminal. A pty's name
    // can be passed instead.
    return Spawn(VZMINI_CLI_PATH, Args({"--log", Log().string(), firmware_.string()}), out.string(),
                 (dir_ / "cli.err").string(), (dir_ / "config").string(), in);
  }
  fs::path Log() const { return dir_ / "upgrade.log"; }

  fs::path firmware_;
};

TEST_F(CliSimTest, CompletesAnUpgradeAndLogsInTheLogWindowFormat) {
  Handset handset(dir_, "phone", registry_);
  ASSERT_TRUE(handset.Ready());
  const fs::path log = dir_ / "upgrade.log";

  const RunResult r = Cli({"--log", log.string(), firmware_.string()});

  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Initialization is in progress (2/2)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Upgrade is in progress\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Progress: 100%"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Upgrade has been completed!"), std::string::npos) << r.out;
  EXPECT_TRUE(handset.WaitForEnd(10s));
  EXPECT_TRUE(handset.Completed()) << handset.Report();

  const std::string text = ReadText(log);
  // The log records lines sent to the handset with "T: " and replies with "R: ".
  EXPECT_NE(text.find("T: AT+UPMODE=507;+CEXT=1\n"), std::string::npos);
  EXPECT_NE(text.find("R: OK"), std::string::npos);
  std::istringstream lines(text);
  std::string line;
  int stamped = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] != '[') continue;  // the rest of a text with inner line breaks
    EXPECT_TRUE(HasLogStamp(line)) << line;
    ++stamped;
  }
  // More than twenty stamped lines show the whole dialogue was logged, not just a header.
  EXPECT_GT(stamped, 20);
}

TEST_F(CliSimTest, SameVersionAnsweredNoIsARefusal) {
  Handset handset(dir_, "phone", registry_,
                  {"--sys-version", "VZM_v2.15_ML_VL_Mar 21 2016 14:05:09", "--sw-version",
                   "VZ_SAT_VEL_NORMAL_V1.4.2 Mar 21 2016 14:05:09"});
  ASSERT_TRUE(handset.Ready());

  // --no answers the same-version question No, which ends the run as a refusal with exit 1.
  const RunResult r = Cli({"--no", firmware_.string()});

  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("The same version is already on the VZ-MINI."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[No]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Upgrade has been completed"), std::string::npos) << r.out;
}

// Upgrades that show a box, reset or reboot on their way to the end still complete.
TEST_F(CliSimTest, UpgradesThatPassThroughBoxesResetsAndReboots) {
  struct Case {
    const char* name;
    std::vector<std::string> handset;
    std::vector<std::string> cli;
    const char* shown;    // on standard error, when the run shows a box on its way
    const char* outcome;  // the handset's
  };
  // "shown" names the text of a box the run passes through and answers on its own; null means no
  // box is expected.
  const Case cases[] = {
      {"NV rebuild after the reboot", {"--nv", "1.01"}, {}, nullptr, "completed_nv_rebuild"},
      {"allowed downgrade",
       {"--sys-version", "VZM_v2.16_ML_VL_Mar 21 2016 14:05:09"},
       {"--allow-downgrade"},
       "The selected SW is lower version!",
       "completed"},
      {"forced bootloader over a refusing rule",
       {"--bsp", "S9AA0000000 V2.0.0"},
       {"--force-boot"},
       "The selected SW is lower version (error 60)",
       "completed"},
      {"two resets in the download switch", {"--reset-on-switch=2"}, {}, nullptr, "completed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handset handset(dir_, "phone", registry_, c.handset);
    ASSERT_TRUE(handset.Ready());
    std::vector<std::string> args = c.cli;
    args.push_back(firmware_.string());

    const RunResult r = Cli(args);

    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Upgrade has been completed!"), std::string::npos) << r.out;
    if (c.shown != nullptr) {
      EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    }
    ASSERT_TRUE(handset.WaitForEnd(10s));
    const auto report = handset.Report();
    EXPECT_EQ(report["outcome"], c.outcome) << report;
    // Only the forced-bootloader case checks the handset's mode, matched by its name.
    if (std::string(c.name).find("bootloader") != std::string::npos) {
      EXPECT_EQ(report["mode"], 1);
    }
  }
}

TEST_F(CliSimTest, CtrlCDuringTheRebootWaitEndsAtOnce) {
  Handset handset(dir_, "phone", registry_, {"--nv", "1.01"});
  ASSERT_TRUE(handset.Ready());
  const fs::path log = dir_ / "upgrade.log";
  const pid_t cli = Spawn(VZMINI_CLI_PATH,
                          {"--registry", registry_.string(), "--time-scale", std::to_string(kTimeScale), "--log",
                           log.string(), firmware_.string()},
                          (dir_ / "cli.out").string(), (dir_ / "cli.err").string(), (dir_ / "config").string());
  ASSERT_GT(cli, 0);
  // The finish reply has come: the worker waits for the handset's reboot (6 s at this scale).
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  // The loop polls the log every 20 ms, for up to 60 s, until the finish reply appears.
  while (ReadText(log).find("FINISH!!!") == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(ReadText(log).find("FINISH!!!"), std::string::npos) << ReadText(dir_ / "cli.err");
  ::kill(cli, SIGINT);
  // Well before the reboot pause would have ended.
  EXPECT_EQ(WaitFor(cli, 4s), 130) << ReadText(dir_ / "cli.err");
  handset.Stop();
  const auto report = handset.Report();
  EXPECT_FALSE(report["image"].is_null()) << "the whole image was received before the reboot";
  // The handset was asked for NV 1.01, which leads to an NV rebuild after the reboot. An
  // interrupted reboot wait must leave nvm_build false.
  EXPECT_EQ(report["nvm_build"], false);
}

// Waits until the file holds `text`.
bool WaitForText(const fs::path& file, const std::string& text, std::chrono::seconds limit = 60s) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (ReadText(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A reader that goes away (`| head`) fails the writes to standard output, and only them.
TEST_F(CliSimTest, AClosedPipeOnStandardOutputDoesNotEndTheRun) {
  Handset handset(dir_, "phone", registry_);
  ASSERT_TRUE(handset.Ready());
  const fs::path fifo = dir_ / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening the read end non-blocking succeeds with no writer present, so the CLI's later open for
  // writing finds a reader and does not hang.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const pid_t cli = StartCli(fifo);
  ASSERT_GT(cli, 0);
  std::string seen;
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (seen.find("Upgrade is in progress") == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
    char chunk[256];
    // Until the CLI writes, read returns nothing; the loop then sleeps 10 ms rather than spin.
    const ssize_t n = ::read(reader, chunk, sizeof chunk);
    if (n > 0) seen.append(chunk, static_cast<std::size_t>(n));
    else std::this_thread::sleep_for(10ms);
  }
  ::close(reader);
  // Once the reader is closed, later writes to standard output fail. The run must still finish the
  // upgrade with exit 0.
  EXPECT_EQ(WaitFor(cli, 90s), 0) << seen << ReadText(dir_ / "cli.err");
  EXPECT_TRUE(handset.WaitForEnd(10s));
  EXPECT_TRUE(handset.Completed()) << handset.Report();
}

// Signals without a user at the terminal: a closed terminal lets a running download finish,
// anything else ends with the exit question answered Yes.
TEST_F(CliSimTest, SignalsWithoutATerminal) {
  struct Case {
    const char* label;
    int signal;
    const char* after;  // in the log
    int exitCode;
    bool completed;
  };
  // Each row names the log text the signal waits for. A hang-up mid-download lets the download
  // finish with exit 0, while a hang-up in the search or a SIGTERM ends with 130.
  const Case cases[] = {
      {"hang_up_during_the_download", SIGHUP, "Setup complete(between MS and Downloader)", 0, true},
      {"hang_up_during_the_search", SIGHUP, "T: AT+UPMODE=507;+CEXT=1", 130, false},
      {"term_during_the_download", SIGTERM, "Setup complete(between MS and Downloader)", 130, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The log is removed between cases, so each wait matches only this run's lines.
    fs::remove(Log());
    Handset handset(dir_, "phone", registry_);
    ASSERT_TRUE(handset.Ready());
    const pid_t cli = StartCli(dir_ / "cli.out");
    ASSERT_GT(cli, 0);
    ASSERT_TRUE(WaitForText(Log(), c.after)) << ReadText(dir_ / "cli.err");
    ::kill(cli, c.signal);
    EXPECT_EQ(WaitFor(cli, 90s), c.exitCode) << ReadText(dir_ / "cli.out") << ReadText(dir_ / "cli.err");
    handset.Stop();
    EXPECT_EQ(handset.Completed(), c.completed) << handset.Report();
    // With no terminal, a SIGTERM run answers its own exit question, printing " [Yes]" on standard
    // output.
    if (c.signal == SIGTERM) {
      EXPECT_NE(ReadText(dir_ / "cli.out").find(" [Yes]"), std::string::npos);
    }
  }
}

// Ctrl+C during a download asks a user at the terminal; a second Ctrl+C answers Yes.
TEST_F(CliSimTest, CtrlCOnATerminalAsksFirst) {
  struct Case {
    const char* label;
    bool secondCtrlC;  // else "n" is typed
    int exitCode;
  };
  for (const Case& c : {Case{"second_ctrl_c", true, 130}, Case{"answered_no", false, 0}}) {
    SCOPED_TRACE(c.label);
    fs::remove(Log());
    Handset handset(dir_, "phone", registry_);
    ASSERT_TRUE(handset.Ready());
    int master = -1;
    int slave = -1;
    char name[128] = {};
    // The pty's slave name becomes the CLI's standard input, so it sees a user at a terminal; the
    // test types on the master side.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const fs::path out = dir_ / "cli.out";
    const pid_t cli = StartCli(out, name);
    ASSERT_GT(cli, 0);
    ASSERT_TRUE(WaitForText(Log(), "Setup complete(between MS and Downloader)")) << ReadText(dir_ / "cli.err");
    ::kill(cli, SIGINT);
    // The first Ctrl+C only asks. The download goes on until the question is answered.
    ASSERT_TRUE(WaitForText(out, "Exit? [y/N]", 10s)) << ReadText(out);
    if (c.secondCtrlC) {
      ::kill(cli, SIGINT);
    } else {
      // Typing "n" answers No, so the download continues and the run ends with exit 0.
      ASSERT_EQ(::write(master, "n\n", 2), 2);
    }
    EXPECT_EQ(WaitFor(cli, 90s), c.exitCode) << ReadText(out) << ReadText(dir_ / "cli.err");
    handset.Stop();
    // The handset completes exactly when the question was answered No.
    EXPECT_EQ(handset.Completed(), !c.secondCtrlC) << handset.Report();
    ::close(master);
    ::close(slave);
  }
}

TEST_F(CliSimTest, NoHandsetListed) {
  std::ofstream(registry_) << "Windows Registry Editor Version 5.00\r\n\r\n";
  const RunResult r = Cli({firmware_.string()});
  EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("VZ-MINI is not connected."), std::string::npos) << r.err;
}

TEST_F(CliSimTest, TwoHandsetsListed) {
  Handset first(dir_, "first", registry_);
  Handset second(dir_, "second", registry_, {"--registry-append"});
  ASSERT_TRUE(first.Ready() && second.Ready());

  const RunResult r = Cli({firmware_.string()});

  // Two listed handsets make the run refuse to choose, with exit 4.
  EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
  EXPECT_NE(r.err.find("Multiple Velmora VZ-MINIs are found."), std::string::npos) << r.err;
}

TEST_F(CliSimTest, FileThatIsNoFirmware) {
  Handset handset(dir_, "phone", registry_);
  ASSERT_TRUE(handset.Ready());
  const fs::path bad = dir_ / "notes.stf";
  std::ofstream(bad) << "this is not a firmware image\n";

  const RunResult r = Cli({bad.string()});

  // A file without a firmware image fails with exit 1 before any upgrade starts.
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(r.out.find("Upgrade is in progress"), std::string::npos) << r.out;
}

TEST_F(CliSimTest, UsageErrorsHelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* expectOut;
  };
  const std::string firmwareCopy = ReadText(firmware_);
  fs::create_hard_link(firmware_, dir_ / "hard_link.stf");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.reg").c_str(), 0600), 0);
  // Exit 2 covers usage errors: a log path that is the firmware itself or a hard link to it, no
  // arguments, an unknown option, --yes with --no, --dump, and a registry that is missing or a
  // FIFO.
  const Case cases[] = {
      {{"--log", firmware_.string(), firmware_.string()}, 2, ""},
      {{"--log", (dir_ / "hard_link.stf").string(), firmware_.string()}, 2, ""},
      {{}, 2, ""},
      {{"--bogus", "fw.stf"}, 2, ""},
      {{"--yes", "--no", "fw.stf"}, 2, ""},
      {{"--dump", "fw.stf"}, 2, ""},
      {{"--registry", (dir_ / "missing.reg").string(), "fw.stf"}, 2, ""},
      {{"--registry", (dir_ / "fifo.reg").string(), "fw.stf"}, 2, ""},
      {{"--help"}, 0, "Exit status:"},
      {{"--version"}, 0, "vzmini-cli "},
  };
  for (const Case& c : cases) {
    const RunResult r = RunCli(c.args, dir_);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.out.find(c.expectOut), std::string::npos) << r.out;
    if (c.exitCode == 2) {
      EXPECT_NE(r.err.find("vzmini-cli: "), std::string::npos);
    }
  }
  // Both log cases named the firmware file, so its bytes must be unchanged.
  EXPECT_EQ(ReadText(firmware_), firmwareCopy) << "the log never overwrites the firmware";
}

TEST_F(CliSimTest, NextUpgradesASecondPhoneThroughTheNextPhoneFlow) {
  // The second phone is plugged in (listed) once the first has left after its upgrade.
  const fs::path secondRegistry = dir_ / "second.reg";
  Handset first(dir_, "first", registry_);
  // The second handset lists itself in its own file. Renaming that file over the registry later
  // makes it appear as if plugged in.
  Handset second(dir_, "second", secondRegistry);
  ASSERT_TRUE(first.Ready() && second.Ready());
  std::thread plugIn([&] {
    // The second phone is plugged in only if the first finishes within 60 s; otherwise the run
    // sees no second phone.
    if (first.WaitForEnd(60s)) fs::rename(secondRegistry, registry_);
  });

  // At half the real timing the next-phone check comes 250 ms after the first phone has
  // left: time enough for the test to list the second one, even on a loaded machine.
  const RunResult r = Cli({"--time-scale", "0.5", "--next", "1", firmware_.string()});
  plugIn.join();

  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::size_t completions = 0;
  // The loop counts every occurrence of the completion text; one per phone is expected.
  for (auto at = r.out.find("Upgrade has been completed!"); at != std::string::npos;
       at = r.out.find("Upgrade has been completed!", at + 1)) {
    ++completions;
  }
  EXPECT_EQ(completions, 2u) << r.out;
  EXPECT_NE(r.out.find("Initialization is in progress (1/2)"), std::string::npos) << r.out;
  EXPECT_TRUE(second.WaitForEnd(10s));
  EXPECT_TRUE(first.Completed());
  EXPECT_TRUE(second.Completed());
}

}  // namespace
}  // namespace test
