// Texts from outside the program reach the terminal as escapes, never as controls: the
// handset's replies, a firmware file's name, the device view and the name of a program that
// holds the port each carry C0 controls, C1 controls as raw bytes and C1 controls in UTF-8.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "platform/utf8.h"
#include "sim_handset.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kTimeScale = 0.05;

// ESC c (reset), BEL, CSI 2J as a raw byte, OSC and CSI as UTF-8: 15 bytes, as long as a
// process name may be. Nothing in it that a .reg value or a file name may not hold.
const std::string kHostile = "\x1b" "c\x07\x9b" "2J\xc2\x9d" "0;x\xc2\x9b" "1m";
const std::string kShown = "\\x1Bc\\x07\\x9B2J\\xC2\\x9D0;x\\xC2\\x9B1m";
// The handset's 8-bit text maps each byte to the character of its number: 0x9B is U+009B,
// 0xC2 is "Â".
const std::string kShownFromHandset = "\\x1Bc\\x07\\xC2\\x9B2J\xc3\x82\\xC2\\x9D0;x\xc3\x82\\xC2\\x9B1m";

// A control: C0 (but line ends), DEL, C1 as a raw byte or as UTF-8.
bool HasControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = platform::Utf8SequenceLength(std::string_view(text).substr(i));
    if (length > 1) {
      if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
      i += length;
      continue;
    }
    if ((byte < 0x20 && byte != '\n' && byte != '\r') || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) return true;
    ++i;
  }
  return false;
}

// Holds `port` with an exclusive lock, as a program named `name`, until destroyed.
class PortHolder {
 public:
  PortHolder(const fs::path& dir, const std::string& name, const fs::path& port) {
    const fs::path program = dir / name;
    fs::create_symlink("/usr/bin/python3", program);
    pid_ = Spawn(program.string(),
                 {"-c",
                  "import fcntl, os, sys, time\n"
                  "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
                  "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                  "open(sys.argv[2], 'w').close()\n"
                  "time.sleep(60)\n",
                  port.string(), (dir / "held").string()});
    for (int i = 0; i < 1000 && !fs::exists(dir / "held"); ++i) std::this_thread::sleep_for(5ms);
  }
  ~PortHolder() {
    kill(pid_, SIGTERM);
    WaitFor(pid_, 10s);
  }

 private:
  pid_t pid_ = -1;
};

class CliOutsideTextTest : public CliScratchTest {
 protected:
  void SetUp() override {
    CliScratchTest::SetUp();
    firmware_ = (dir_ / "VZM_v2.15_test.stf").string();
    WriteTestFirmware(firmware_);
  }
  std::vector<std::string> Args(std::vector<std::string> args) const {
    std::vector<std::string> all{"--registry", registry_.string(), "--time-scale", std::to_string(kTimeScale)};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  std::string firmware_;
};

TEST_F(CliOutsideTextTest, EveryOutsideTextIsShownWithItsControlsEscaped) {
  struct Case {
    const char* source;
    std::vector<std::string> handset;  // vzmini-sim options; empty: no handset
    std::function<RunResult()> run;
    const std::string& shown;
  };
  const std::vector<Case> cases = {
      {"the handset's MMI reply (--info)",
       {"--sys-version", "VZM_v2.14_ML_VL_Mar 21 2016 14:05:09" + kHostile},
       [&] { return RunCli(Args({"--info", firmware_}), dir_); }, kShownFromHandset},
      {"the handset's reply in the check's failure text (--verify)",
       {"--stay", "--keep-versions", "--sw-version", "VZ_SAT_VEL_NORMAL_V1.4.1 Mar 21 2016 14:05:09" + kHostile},
       [&] { return RunCli(Args({"--verify", firmware_}), dir_); }, kShownFromHandset},
      {"a firmware file's name (--image-info)", {},
       [&] {
         const fs::path named = dir_ / ("VZM" + kHostile + ".stf");
         fs::copy_file(firmware_, named);
         return RunCli({"--image-info", named.string()}, dir_);
       },
       kShown},
      {"the device view's serial number (--list)", {"--usb-serial", "FT" + kHostile},
       [&] { return RunCli(Args({"--list"}), dir_); }, kShown},
      {"the name of the program that holds the port", {},
       [&] {
         SimHandset handset(dir_, "held", registry_, kTimeScale);
         PortHolder holder(dir_, kHostile, handset.Link());
         return RunCli(Args({"--port", handset.Link().string(), firmware_}), dir_);
       },
       kShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::unique_ptr<SimHandset> handset;
    if (!c.handset.empty()) {
      fs::remove(registry_);
      handset = std::make_unique<SimHandset>(dir_, "phone", registry_, kTimeScale, c.handset);
      ASSERT_TRUE(handset->Ready());
    }
    const RunResult r = c.run();
    EXPECT_NE(r.exitCode, -1);
    EXPECT_FALSE(HasControl(r.out)) << r.out;
    EXPECT_FALSE(HasControl(r.err)) << r.err;
    EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
}  // namespace test
