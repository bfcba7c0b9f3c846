// Whole upgrades: the worker with its serial port against simulated handsets found through a
// .reg file, one test per way an upgrade can end.
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "firmware_file.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "sim_handset.h"
#include "zip_file.h"
#include "worker_harness.h"
#include "worker_test_access.h"

namespace msg {
// Lets gtest print an AttemptEnd in failure messages as the outcome's name, the text number and
// the attempt.
void PrintTo(const AttemptEnd& end, std::ostream* os) {
  *os << OutcomeName(end.outcome) << " with text " << res::Number(end.text) << " (attempt " << end.attempt << ")";
}
}  // namespace msg

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::ImageVersions;
using test::SimHandset;

// The same factor goes to platform::Clock in SetUp and to every SimHandset, so both sides run on
// one time scale; TearDown sets the clock back to 1.0.
constexpr double kTimeScale = 0.2;
// 0x20000 + 3 * 65536 + 1000 = 328680 bytes: three full 64 KiB segments and a fourth of 1000
// bytes. ImageSha(0x20000) hashes the 197608 bytes after the bootloader area.
constexpr std::size_t kImageSize = 0x20000 + 3 * 65536 + 1000;  // bootloader area, then 4 segments
// Bits of the lParam of WM_USER_START_UPGRADE. The tests pass each one alone, or 0 for neither.
constexpr platform::LPARAM kAllowDowngrade = 1, kForceBoot = 4;
using msg::AttemptEnd;
using msg::AttemptOutcome;
using res::TextId;
// Attempt number 0 here matches every Outcome, because AttemptFrom moves the real number out into
// Outcome::number.
const AttemptEnd kCompleted{AttemptOutcome::Completed, TextId::IDS_UPGRADE_COMPLETE_2};

// What the dialog saw of one attempt.
struct Outcome {
  std::vector<platform::LPARAM> texts;  // text numbers of WM_USER_BTN_CTRL BTN_ENABLE, in order
  bool completed = false;               // WM_USER_END (0, 149)
  msg::AttemptEnd end;                  // how the worker said it ended (its number apart)
  std::uint32_t number = 0;             // the attempt's number
  int ends = 0;                         // how often it said so
};

// Each test gets its own temporary folder holding the .reg file, the images and the handsets'
// files. The worker is made on first use and then kept for the whole test, so its attempt numbers
// keep counting across the upgrades of one test.
class UpgradeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetTimeScale(kTimeScale);
    // mkdtemp replaces the X characters in place, so afterwards `pattern` names the folder it
    // created.
    char pattern[] = "/tmp/vzmini-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Unpacked package files stay in the test's folder.
    ::setenv("TMPDIR", dir_.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    // Written by the handsets and read by the worker's RegFileProvider.
    registry_ = dir_ / "devices.reg";
  }

  void TearDown() override {
    // On failure, dumps the worker's log with each line's kind before the worker is destroyed.
    if (HasFailure() && worker_) {
      std::printf("---- the worker's log ----\n");
      for (const auto& line : worker_->logWindow->Lines()) std::printf("%d %s", line.kind, line.text.c_str());
      std::printf("\n---- end of the log ----\n");
    }
    // The worker goes first, then the handsets, and only then the folder that both were using.
    worker_.reset();
    handsets_.clear();
    platform::Clock::SetTimeScale(1.0);
    fs::remove_all(dir_);
  }

  SimHandset& AddHandset(std::vector<std::string> options = {}, const std::string& name = "phone") {
    // Every handset after the first is started with --registry-append, so several handsets can
    // share one devices.reg.
    if (!handsets_.empty()) options.push_back("--registry-append");
    handsets_.push_back(std::make_unique<SimHandset>(dir_, name, registry_, kTimeScale, options));
    EXPECT_TRUE(handsets_.back()->Ready());
    return *handsets_.back();
  }

  test::WorkerHarness& Worker() {
    // Created on the first call. The provider is given the path, not its contents, so handsets
    // added after this point can still be found by a later search.
    if (!worker_) worker_ = std::make_unique<test::WorkerHarness>(std::make_shared<platform::RegFileProvider>(registry_));
    return *worker_;
  }

  fs::path WriteImage(const ImageVersions& versions = {}, const std::string& name = "VZM_v2.15_test.stf") {
    // Kept in image_ so that ImageSha hashes what was last written; every call replaces it.
    image_ = test::MakeImage(kImageSize, versions);
    const fs::path path = dir_ / name;
    test::WriteFile(path, image_);
    return path;
  }

  // Picks the file as the dialog does, presses START and waits until the worker tells the
  // end of the attempt.
  Outcome Upgrade(const fs::path& file, platform::LPARAM options = 0, std::chrono::milliseconds limit = 60s) {
    auto& w = Worker();
    // Sync and Flush come before `seen` is taken, so messages from an earlier upgrade are counted
    // as already seen.
    w.Sync();
    w.dialog.Flush();  // what an earlier upgrade posted is not taken for this one's end
    const std::size_t seen = w.dialog.All().size();
    // The file is checked first, as the dialog does, before START is posted.
    EXPECT_TRUE(w.CheckFile(file.string()).ok);
    w.Post(msg::WM_USER_START_UPGRADE, 0, options);
    return AttemptFrom(seen, limit);
  }

  // What the dialog received from index `seen` on, once the attempt's end has come.
  Outcome AttemptFrom(std::size_t seen, std::chrono::milliseconds limit = 60s) {
    auto& w = Worker();
    // Only messages from index `seen` on are looked at, so an earlier attempt's end cannot satisfy
    // this wait.
    auto ended = [&](const std::vector<test::Received>& all) {
      for (std::size_t i = seen; i < all.size(); ++i)
        if (all[i].message == msg::WM_USER_ATTEMPT_END) return true;
      return false;
    };
    EXPECT_TRUE(w.dialog.WaitFor(ended, limit)) << "the attempt's end was never told";
    // After the end, Sync and Flush again, so messages posted around the end are in the list
    // before it is read.
    w.Sync();
    w.dialog.Flush();
    Outcome out;
    const auto all = w.dialog.All();
    for (std::size_t i = seen; i < all.size(); ++i) {
      if (all[i].message == msg::WM_USER_BTN_CTRL && all[i].wParam == msg::BTN_ENABLE) out.texts.push_back(all[i].lParam);
      if (all[i].message == msg::WM_USER_END && all[i].lParam == 149) out.completed = true;
      if (all[i].message == msg::WM_USER_ATTEMPT_END) {
        ++out.ends;
        out.end = msg::AttemptEnd::Decode(all[i].wParam, all[i].lParam);
        // std::exchange moves the attempt number into out.number and leaves 0 in end.attempt, so
        // comparisons with kCompleted and the other expected ends ignore the number.
        out.number = std::exchange(out.end.attempt, 0);
      }
    }
    EXPECT_EQ(out.ends, 1) << "an attempt ends exactly once";
    // The first attempt read this way must be number 1, the next 2, and so on. An end that a test
    // reads without AttemptFrom does not advance the counter.
    EXPECT_EQ(out.number, ++attemptsEnded_) << "the worker numbers its attempts in the order they began";
    return out;
  }

  std::string ImageSha(std::size_t from) const {
    // Hashes image_ from `from` to its end; 0 covers the whole image.
    return test::Sha256Hex(image_.data() + from, image_.size() - from);
  }

  // Counts the entries of the report's at_commands whose command text is exactly `command`.
  static int CountCommands(const json& report, const std::string& command) {
    int n = 0;
    for (const auto& c : report["at_commands"])
      if (c["command"] == command) ++n;
    return n;
  }

  void ExpectIdle() {
    const WorkerSnapshot s = Worker().Snapshot();
    EXPECT_FALSE(s.startRequested);
    EXPECT_FALSE(s.portFixed);
    EXPECT_FALSE(s.portOpen);
  }

  // After any end the worker is idle, and the same file upgrades a fresh handset.
  void ExpectNextUpgradeCompletes(const fs::path& file) {
    ExpectIdle();
    // With the list emptied, the new handset is the only one and is started without
    // --registry-append.
    handsets_.clear();
    auto& handset = AddHandset({}, "next");
    const Outcome again = Upgrade(file);
    EXPECT_TRUE(again.completed);
    EXPECT_TRUE(handset.WaitForEnd(10s));
    EXPECT_EQ(handset.Report()["outcome"], "completed");
  }

  fs::path dir_, registry_;
  std::vector<std::uint8_t> image_;
  std::vector<std::unique_ptr<SimHandset>> handsets_;
  std::unique_ptr<test::WorkerHarness> worker_;
  std::uint32_t attemptsEnded_ = 0;  // on this worker
};

// A default image: the handset reports mode 0 and holds exactly the part from 0x20000 on. The last
// status text is 140, and the only BTN_ENABLE carries 0.
TEST_F(UpgradeEndToEnd, EqualBootloadersSendTheStackPartOnly) {
  auto& handset = AddHandset();
  const auto file = WriteImage();
  const Outcome out = Upgrade(file);
  EXPECT_TRUE(out.completed);
  EXPECT_EQ(out.end, kCompleted);
  EXPECT_EQ(out.texts, std::vector<platform::LPARAM>{0});
  ASSERT_TRUE(handset.WaitForEnd(10s));
  const json report = handset.Report();
  EXPECT_EQ(report["outcome"], "completed");
  EXPECT_EQ(report["mode"], 0);
  // The finish slot holds the first 16 characters of the image's stack text; see
  // FinishRequestCarriesTheStackTextAsTheImageHoldsIt.
  EXPECT_EQ(report["finish_slots"]["a"]["text"], "VZ_SOC_TYPE_VEL_");
  EXPECT_EQ(report["image"]["sha256"], ImageSha(0x20000));
  EXPECT_TRUE(Worker().logWindow->Has("Stack 영역만 전송합니다 [4]\n"));
  const auto statuses = Worker().dialog.Of(msg::WM_USER_STATIC_LOG_CTRL);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back().lParam, 140);
  ExpectNextUpgradeCompletes(file);
}

TEST_F(UpgradeEndToEnd, NewerOrForcedBootloaderSendsTheWholeImage) {
  struct Case {
    std::string imageBsp;
    platform::LPARAM options;
    std::vector<platform::LPARAM> texts;
  };
  // The first case sends the whole image without options, while the other two need kForceBoot.
  // With V0.9.0 the refusal text 160 is shown before the final 0.
  const Case cases[] = {
      {"S9AA0000000 V2.0.0", 0, {0}},
      {"S9AA0000000 V1.2.3", kForceBoot, {0}},
      // An older bootloader is refused, and the refusal shown, but forcing it goes on.
      {"S9AA0000000 V0.9.0", kForceBoot, {160, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imageBsp);
    // Each case uses a fresh handset and a fresh image on the same worker.
    handsets_.clear();
    auto& handset = AddHandset();
    ImageVersions versions;
    versions.bsp = c.imageBsp;
    const Outcome out = Upgrade(WriteImage(versions), c.options);
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(out.end, kCompleted);
    EXPECT_EQ(out.texts, c.texts);
    ASSERT_TRUE(handset.WaitForEnd(10s));
    const json report = handset.Report();
    // Mode 1, and the hash covers the image from offset 0, bootloader area included.
    EXPECT_EQ(report["mode"], 1);
    EXPECT_EQ(report["image"]["sha256"], ImageSha(0));
  }
}

TEST_F(UpgradeEndToEnd, DifferentNvVersionsEndWithTheRebuildAfterTheReboot) {
  // The handset's NV version differs from the image's, so the upgrade ends with a rebuild after
  // one reboot.
  auto& handset = AddHandset({"--nv", "1.01"});
  const Outcome out = Upgrade(WriteImage());
  EXPECT_TRUE(out.completed);
  EXPECT_EQ(out.end, kCompleted);
  EXPECT_EQ(out.texts, (std::vector<platform::LPARAM>{0, 0}));  // the transfer's end, then the rebuild's
  ASSERT_TRUE(handset.WaitForEnd(10s));
  const json report = handset.Report();
  EXPECT_EQ(report["outcome"], "completed_nv_rebuild");
  EXPECT_EQ(report["nvm_build"], true);
  EXPECT_EQ(report["reboots"], 1);
  const WorkerSnapshot s = Worker().Snapshot();
  // Both NV flags are cleared once the attempt has ended.
  EXPECT_FALSE(s.nvRebuild);
  EXPECT_FALSE(s.nvDiffer);
  // The finish is logged once the worker has waited for the reboot and armed its poll.
  std::vector<std::string> order;
  for (const auto& line : Worker().logWindow->Lines()) {
    if (line.text == "FINISH!!!\n" || line.text == "IDT_WAIT_NVREBUILD_OK timer set\n") order.push_back(line.text);
  }
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "IDT_WAIT_NVREBUILD_OK timer set\n");
  EXPECT_EQ(order[1], "FINISH!!!\n");
}

// The close has to end the attempt at once as Stopped, and the handset never starts its NV build.
TEST_F(UpgradeEndToEnd, ClosingDuringTheRebootWaitStopsTheAttemptAtOnce) {
  auto& handset = AddHandset({"--nv", "1.01"});
  auto& w = Worker();
  ASSERT_TRUE(w.CheckFile(WriteImage().string()).ok);
  w.Post(msg::WM_USER_START_UPGRADE);
  // The transfer's end gives the buttons back before the reboot wait (30 s, scaled).
  ASSERT_TRUE(w.dialog.WaitFor([](const std::vector<test::Received>& all) {
    return std::count_if(all.begin(), all.end(), [](const test::Received& r) {
             return r.message == msg::WM_USER_BTN_CTRL && r.wParam == msg::BTN_ENABLE;
           }) == 1;
  }));
  const auto closing = std::chrono::steady_clock::now();
  w.Close();
  // Two seconds is short next to the scaled reboot wait, so a close that waited for the pause
  // fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s) << "the close waited for the reboot pause";
  const auto ends = w.dialog.Of(msg::WM_USER_ATTEMPT_END);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(msg::AttemptEnd::Decode(ends[0].wParam, ends[0].lParam).outcome, AttemptOutcome::Stopped);
  handset.Stop();
  EXPECT_EQ(handset.Report()["nvm_build"], false);
}

TEST_F(UpgradeEndToEnd, SameVersionAsksTheUser) {
  ImageVersions same;
  // Equal to the version the handset reports, so the worker asks before going on.
  same.mmi = "VZM_v2.14_ML_VL__Mar 21 2016 14:05:09";  // what the handset reports
  for (platform::LRESULT answer : {msg::kIdYes, msg::kIdNo}) {
    SCOPED_TRACE(answer);
    handsets_.clear();
    auto& handset = AddHandset();
    // The same answer is given to every question in this round.
    Worker().dialog.SetAnswer(msg::WM_USER_ASK_YESNO, [=](platform::WPARAM, platform::LPARAM) { return answer; });
    const auto file = WriteImage(same);
    const Outcome out = Upgrade(file);
    const auto asked = Worker().dialog.Of(msg::WM_USER_ASK_YESNO);
    ASSERT_FALSE(asked.empty());
    // 204 is the number of the question the worker asks about the same version.
    EXPECT_EQ(asked.back().lParam, 204);
    EXPECT_EQ(out.completed, answer == msg::kIdYes);
    EXPECT_EQ(out.end, (answer == msg::kIdYes ? kCompleted : AttemptEnd{AttemptOutcome::Refused, TextId::None}));
    if (answer == msg::kIdNo) {
      EXPECT_EQ(out.texts, std::vector<platform::LPARAM>{0});
      handset.Stop();
      // After a No, the handset never received the download switch command.
      EXPECT_EQ(CountCommands(handset.Report(), "AT+MMI=\"USB_DOWNLOAD\""), 0);
      // ExpectNextUpgradeCompletes uses the same file, so the question comes again and must now be
      // answered Yes.
      Worker().dialog.SetAnswer(msg::WM_USER_ASK_YESNO, [](platform::WPARAM, platform::LPARAM) { return msg::kIdYes; });
      ExpectNextUpgradeCompletes(file);
    }
  }
}

TEST_F(UpgradeEndToEnd, OlderImageIsRefusedUnlessDowngradeIsAllowed) {
  ImageVersions older;
  // v2.13 against the handset's v2.14.
  older.mmi = "VZM_v2.13_ML_VL__Mar 21 2016 14:05:09";
  for (platform::LPARAM options : {platform::LPARAM{0}, kAllowDowngrade}) {
    SCOPED_TRACE(options);
    handsets_.clear();
    AddHandset();
    const Outcome out = Upgrade(WriteImage(older), options);
    // The refusal is shown either way (posted, so it may arrive after the buttons' send).
    EXPECT_NE(std::find(out.texts.begin(), out.texts.end(), 151), out.texts.end());
    EXPECT_EQ(out.completed, options == kAllowDowngrade);
    EXPECT_EQ(out.end,
              (options == kAllowDowngrade ? kCompleted : AttemptEnd{AttemptOutcome::Refused, TextId::LowerVersion}));
  }
  // Logged by the round with kAllowDowngrade.
  EXPECT_TRUE(Worker().logWindow->Has("@@강제 업그레이드 합니다\n"));
}

TEST_F(UpgradeEndToEnd, HardwareMismatchIsRefused) {
  // Only the hardware part of this BSP text differs from what the image carries.
  AddHandset({"--bsp", "S9AA0000001 V1.2.3"});
  const Outcome out = Upgrade(WriteImage());
  EXPECT_FALSE(out.completed);
  auto texts = out.texts;
  // Sorted because 0 and 171 may arrive in either order.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<platform::LPARAM>{0, 171}));
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::Refused, TextId::HardwareUpgradeRequired}));
  EXPECT_TRUE(Worker().logWindow->Has("@@check_bsp_version false\n"));
}

TEST_F(UpgradeEndToEnd, EmergencyHandsetSkipsTheNvAndSystemVersions) {
  auto& handset = AddHandset({"--emergency"});
  const Outcome out = Upgrade(WriteImage());
  EXPECT_TRUE(out.completed);
  ASSERT_TRUE(handset.WaitForEnd(10s));
  const json report = handset.Report();
  // No system version query and no NV version check are sent to a handset in emergency mode.
  EXPECT_EQ(CountCommands(report, "AT+SYSVer"), 0);
  EXPECT_EQ(CountCommands(report, "AT+MMI=\"NV_VER_CHECK\""), 0);
  EXPECT_TRUE(Worker().logWindow->Has("Velmora VZ EMERGENCY boot mode\n"));
}

TEST_F(UpgradeEndToEnd, HandsetAnsweringAtOneSpeedIsFoundAtThatSpeed) {
  struct Case {
    const char* speeds;
    int kept;
    const char* opening;
  };
  // A handset that answers only at 460800 is opened with plain "AT"; one that answers only at
  // 115200 is opened with the UPMODE command.
  for (const Case& c : {Case{"460800", 460800, "AT"}, Case{"115200", 115200, "AT+UPMODE=507;+CEXT=1"}}) {
    SCOPED_TRACE(c.speeds);
    handsets_.clear();
    auto& handset = AddHandset({"--speeds", c.speeds});
    const Outcome out = Upgrade(WriteImage());
    EXPECT_TRUE(out.completed);
    EXPECT_TRUE(Worker().logWindow->Has(platform::StrFormat("Baud rate Searching complete, Baud[%d]\n", c.kept)));
    // The speed that was found is stored in the profile under COMPORT/BAUDRATE.
    EXPECT_EQ(Worker().profile->GetInt("COMPORT", "BAUDRATE", 0), c.kept);
    ASSERT_TRUE(handset.WaitForEnd(10s));
    // The connection's opening command, the first one after the search's probes.
    const json report = handset.Report();
    int ggmr = 0;
    const auto& commands = report["at_commands"];
    // Keeps the index of the last "at+ggmr"; ASSERT_GE then makes index - 2 valid.
    for (std::size_t i = 0; i < commands.size(); ++i)
      if (commands[i]["command"] == "at+ggmr") ggmr = static_cast<int>(i);
    ASSERT_GE(ggmr, 2);
    EXPECT_EQ(commands[ggmr - 2]["command"], c.opening);
  }
}

TEST_F(UpgradeEndToEnd, ResetsDuringTheDownloadSwitchReopenThePort) {
  // The second reset comes after AT+UPAPP, with the dialogue back in the download switch.
  for (int resets : {1, 2}) {
    SCOPED_TRACE(resets);
    handsets_.clear();
    auto& handset = AddHandset({"--reset-on-switch=" + std::to_string(resets)});
    const Outcome out = Upgrade(WriteImage());
    EXPECT_EQ(out.end, kCompleted);
    ASSERT_TRUE(handset.WaitForEnd(10s));
    EXPECT_EQ(handset.Report()["resets"], resets);
    // Checks only the beginning of the retry line, since its counter varies.
    EXPECT_TRUE(Worker().logWindow->Has("mpu_reset detect, retry ["));
  }
}

TEST_F(UpgradeEndToEnd, FinishRequestCarriesTheStackTextAsTheImageHoldsIt) {
  auto& handset = AddHandset();
  ImageVersions versions;
  // The type text comes after an extra prefix; the finish request carries the first 16 characters
  // regardless.
  versions.stack = "VZ_SOC_EXTRA_VZ_SOC_TYPE_VEL_NORMAL_V1.4.2 ";
  EXPECT_EQ(Upgrade(WriteImage(versions)).end, kCompleted);
  ASSERT_TRUE(handset.WaitForEnd(10s));
  // The 16 characters "VZ_SOC_EXTRA_VZ_" are cut from the stack text exactly as the image holds
  // it.
  EXPECT_EQ(handset.Report()["finish_slots"]["a"]["text"], "VZ_SOC_EXTRA_VZ_");
}

TEST_F(UpgradeEndToEnd, NoUpappAfterFourRetransmissionsFails) {
  auto& handset = AddHandset({"--no-upapp"});
  const auto file = WriteImage();
  const Outcome out = Upgrade(file);
  EXPECT_FALSE(out.completed);
  // Text 146 and a Failed end, after exactly four AT+UPAPP commands.
  EXPECT_EQ(out.texts, std::vector<platform::LPARAM>{146});
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::Failed, TextId::UpgradeFailed}));
  handset.Stop();
  EXPECT_EQ(CountCommands(handset.Report(), "AT+UPAPP"), 4);
  ExpectNextUpgradeCompletes(file);
}

TEST_F(UpgradeEndToEnd, TenUnansweredConnectionAttemptsFail) {
  int master = -1, slave = -1;
  char name[64];
  // The worker opens the slave side by its name. The test holds only the master and never writes
  // to it, so no command is answered.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  // Chosen in the port setup, as development mode does.
  Worker().dialog.SetAnswer(msg::WM_USER_RUN_PORT_SETUP, [&](platform::WPARAM w, platform::LPARAM) -> platform::LRESULT {
    *reinterpret_cast<msg::PortChoice*>(w) = {name, 460800};
    return 1;
  });
  // Posted before Upgrade, so the chosen port is fixed before START.
  Worker().Post(msg::WM_USER_PORT_SETUP);
  const Outcome out = Upgrade(WriteImage());
  // Closed only after the attempt has ended, so the port stays openable for all ten attempts.
  close(master);
  EXPECT_EQ(out.texts, std::vector<platform::LPARAM>{147});
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::Failed, TextId::ConnectionFailed}));
  EXPECT_TRUE(Worker().logWindow->Has("AT reTranmit Counter overflow\n"));
  // A chosen port is tried at 115200 first, then alternately at 460800.
  int opens115 = 0, opens460 = 0;
  for (const auto& line : Worker().logWindow->Lines()) {
    if (line.text.find("baud[115200] Port Open Success") != std::string::npos) ++opens115;
    if (line.text.find("baud[460800] Port Open Success") != std::string::npos) ++opens460;
  }
  // Ten connection attempts: five at each speed, alternating and starting at 115200.
  EXPECT_EQ(opens115, 5);
  EXPECT_EQ(opens460, 5);
}

// The "OK" to the unlogged "AT" arrives while the system version is awaited and has it asked
// again; a handset that then stays silent ends each attempt by its timer.
TEST_F(UpgradeEndToEnd, SilenceAfterTheSystemVersionQuestionEndsByTheConnectionAttempts) {
  auto& handset = AddHandset({"--silent-sysver"});
  // A limit of 90 s because every attempt here ends only by its timer.
  const Outcome out = Upgrade(WriteImage(), 0, 90s);
  EXPECT_EQ(out.texts, std::vector<platform::LPARAM>{147});
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::Failed, TextId::ConnectionFailed}));
  handset.Stop();
  // The question is asked 20 times over the whole run.
  EXPECT_EQ(CountCommands(handset.Report(), "AT+SYSVer"), 20);
}

// Before the next phone the dialog checks its file again while the device check waits for
// its count. A package that cannot be read there is refused with the box an ended upgrade
// shows, and the check leaves the suspended search alone: it keeps its handset, opens no
// port and waits for START, which refuses the package again.
TEST_F(UpgradeEndToEnd, APackageRefusedDuringTheDeviceCountLeavesTheSearchAlone) {
  AddHandset();
  const fs::path package = dir_ / "VZM_v2.15_unreadable.stf";
  test::WriteZip(package, {{"SOCMN_image.bin", test::MakeImage(kImageSize)}});
  {
    // The end record intact, the central directory zeroed: the package opens, its entries
    // cannot be read.
    std::ifstream in(package, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Zeroing runs from the first match of `signature` up to the last 22 bytes, which the existing
    // comment calls the end record and which stay untouched.
    const std::uint8_t signature[] = {0x50, 0x4B, 0x01, 0x02};
    std::fill(std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature)), bytes.end() - 22, 0);
    test::WriteFile(package, bytes);
  }
  auto& w = Worker();
  std::optional<msg::FileCheckResult> check;
  // Runs on the dialog thread while the worker waits for the answer to its count. The file check
  // happens inside that wait, and returning 1 for a count of 1 lets the search go on.
  w.dialog.SetAnswer(msg::WM_USER_DEVICE_COUNT, [&](platform::WPARAM count, platform::LPARAM) -> platform::LRESULT {
    check = w.CheckFile(package.string());
    return count == 1 ? 1 : 0;
  });
  w.Sync();
  // Taken before the rescan, so the later AttemptFrom(seen) sees everything from this point on.
  const std::size_t seen = w.dialog.All().size();
  const std::size_t linesBefore = w.logWindow->Lines().size();
  w.Post(msg::WM_USER_RESCAN);
  ASSERT_TRUE(w.dialog.WaitForMessage(msg::WM_USER_DEVICE_COUNT));
  w.Sync();
  // CheckFile ran inside the device-count answer, so the result is already set once Sync returns.
  ASSERT_TRUE(check.has_value());
  EXPECT_FALSE(check->ok);

  const auto buttons = w.dialog.Of(msg::WM_USER_BTN_CTRL);
  // The only BTN_ENABLE carries PackageUnreadable, the same box an ended upgrade shows.
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].wParam, msg::BTN_ENABLE);
  EXPECT_EQ(buttons[0].lParam, static_cast<platform::LPARAM>(res::Number(TextId::PackageUnreadable)));
  const auto lines = w.logWindow->Lines();
  // No line since the rescan starts with "Disconnect()".
  for (std::size_t i = linesBefore; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text.rfind("Disconnect()", 0), std::string::npos) << lines[i].text;
  }
  // The handset's port stays fixed but unopened, the refused path is kept, and no attempt has
  // ended.
  const WorkerSnapshot search = w.Snapshot();
  EXPECT_TRUE(search.portFixed);
  EXPECT_FALSE(search.portOpen);
  EXPECT_EQ(search.filePath, package.string());
  EXPECT_TRUE(w.dialog.Of(msg::WM_USER_ATTEMPT_END).empty());

  // START refuses the same package again. This is the first end on this worker, so it must be
  // numbered 1.
  w.Post(msg::WM_USER_START_UPGRADE);
  const Outcome out = AttemptFrom(seen);
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::Failed, TextId::PackageUnreadable}));
  EXPECT_FALSE(w.Snapshot().portOpen);
}

TEST_F(UpgradeEndToEnd, SearchWithoutOrWithSeveralHandsets) {
  // No handset at all: the start variant tells the dialog with a count of 0.
  auto out = Upgrade(WriteImage());
  auto counts = Worker().dialog.Of(msg::WM_USER_DEVICE_COUNT);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].wParam, 0u);
  EXPECT_EQ(out.texts, std::vector<platform::LPARAM>{0});
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::NoHandset, TextId::NoHandset}));

  // Two handsets: START only gives the buttons back; the device check reports the count.
  AddHandset({}, "first");
  AddHandset({}, "second");
  out = Upgrade(WriteImage());
  EXPECT_EQ(out.texts, std::vector<platform::LPARAM>{0});
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::SeveralHandsets, TextId::None}));  // the dialog shows nothing
  EXPECT_EQ(Worker().dialog.Of(msg::WM_USER_DEVICE_COUNT).size(), 1u);
  EXPECT_TRUE(Worker().logWindow->Has("orb_nova_count = [2]\n"));

  const std::size_t seen = Worker().dialog.All().size();
  // A rescan with the same two handsets ends as SeveralHandsets too, but this time with its text,
  // and it reports a second count of 2.
  Worker().Post(msg::WM_USER_RESCAN);
  out = AttemptFrom(seen);
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::SeveralHandsets, TextId::SeveralHandsets}));
  counts = Worker().dialog.Of(msg::WM_USER_DEVICE_COUNT);
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts.back().wParam, 2u);
}

TEST_F(UpgradeEndToEnd, CablePulledMidTransferWarnsAndEnds) {
  // The cable is pulled during the transfer; the dialog gets one warning and the end carries no
  // text.
  auto& handset = AddHandset({"--pull-cable", "1"});
  const auto file = WriteImage();
  const Outcome out = Upgrade(file);
  EXPECT_FALSE(out.completed);
  EXPECT_EQ(out.texts, std::vector<platform::LPARAM>{0});
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::Failed, TextId::None}));
  EXPECT_EQ(Worker().dialog.Of(msg::WM_USER_CABLE_LOST_WARNING).size(), 1u);
  EXPECT_TRUE(Worker().logWindow->Has("Connection Cable is deleted\r\n"));
  ASSERT_TRUE(handset.WaitForEnd(10s));
  EXPECT_EQ(handset.Report()["outcome"], "cable_pulled");
  ExpectNextUpgradeCompletes(file);
}

TEST_F(UpgradeEndToEnd, WrongSetupModeEndsWithoutAText) {
  // The handset reports a wrong setup mode; the attempt ends as Failed without a text.
  AddHandset({"--wrong-mode"});
  const auto file = WriteImage();
  const Outcome out = Upgrade(file);
  EXPECT_FALSE(out.completed);
  EXPECT_EQ(out.texts, std::vector<platform::LPARAM>{0});
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::Failed, TextId::None}));
  ExpectNextUpgradeCompletes(file);
}

TEST_F(UpgradeEndToEnd, RepliesThatNeverComeEndAfterSixTransmissions) {
  // The handset stops replying from segment 2 on.
  auto& handset = AddHandset({"--drop-replies-from", "2"});
  const auto file = WriteImage();
  const Outcome out = Upgrade(file);
  EXPECT_FALSE(out.completed);
  EXPECT_EQ(out.texts, std::vector<platform::LPARAM>{146});
  EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::Failed, TextId::UpgradeFailed}));
  // Six transmissions of the segment went on the line: the first and five resends.
  int sent = 0;
  for (const auto& line : Worker().logWindow->Lines())
    if (line.text.rfind("cmd['W'/'b0],Seg=2,", 0) == 0) ++sent;
  EXPECT_EQ(sent, 6);
  handset.Stop();
  EXPECT_EQ(handset.Report()["outcome"], "stopped");
  ExpectNextUpgradeCompletes(file);
}

TEST_F(UpgradeEndToEnd, LostCorruptedSplitAndRefusedRepliesRecover) {
  // Each fault is one handset's option list; every one must still complete and leave the image
  // from 0x20000 on in the handset.
  const std::vector<std::vector<std::string>> faults = {
      {"--drop-reply", "1"}, {"--corrupt-reply", "2"}, {"--split-reply", "0"},
      {"--seg-error", "3:1"}, {"--resend-request", "2"}, {"--stray-bytes", "7"}, {"--upgrade-error-once"}};
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault[0]);
    handsets_.clear();
    auto& handset = AddHandset(fault);
    const Outcome out = Upgrade(WriteImage());
    EXPECT_TRUE(out.completed);
    ASSERT_TRUE(handset.WaitForEnd(10s));
    const json report = handset.Report();
    EXPECT_EQ(report["outcome"], "completed");
    EXPECT_EQ(report["image"]["sha256"], ImageSha(0x20000));
  }
}

TEST_F(UpgradeEndToEnd, BadFilesEndWithTheirTexts) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<platform::LPARAM> texts;
  };
  // "X" leaves the image without a usable BSP text.
  ImageVersions noBsp;
  noBsp.bsp = "X";
  ImageVersions foreign;
  foreign.stack = "VZ_SOC_TYPE_TLM_NORMAL_V1.4.2 ";
  // The "missing" case has no bytes, so no file is written and the path does not exist. Both cases
  // end with their own text and then 57361.
  const std::vector<Case> cases = {
      {"VZM_v2.15_missing.stf", {}, {133, 57361}},
      {"VZM_v2.15_nobsp.stf", test::MakeImage(kImageSize, noBsp), {137, 57361}},
  };
  AddHandset();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    if (!c.bytes.empty()) test::WriteFile(path, c.bytes);
    auto& w = Worker();
    const std::size_t seen = w.dialog.All().size();
    // The path is sent straight to the worker, skipping CheckFile, so the file is judged only when
    // START comes.
    w.Worker().Handle().Send(msg::FilePath{path.string()});
    w.Post(msg::WM_USER_START_UPGRADE);
    const Outcome out = AttemptFrom(seen);
    EXPECT_EQ(out.texts, c.texts);
    // The first text's number, cast to TextId, is the text that the Failed end must carry.
    EXPECT_EQ(out.end, (AttemptEnd{AttemptOutcome::Failed, static_cast<TextId>(c.texts.front())}));
    // A bad file ends the attempt before any port is opened.
    EXPECT_FALSE(w.Snapshot().portOpen);
  }
}

}  // namespace
