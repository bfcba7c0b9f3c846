// One upgrader per user: a second start asks the first to come to the front, hands over the
// file it was started with, and ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <wx/stattext.h>

#include <cstdlib>
#include <string>

#include "firmware_file.h"

#include "gui_test_support.h"
#include "sim_handset.h"
#include "single_instance.h"

namespace test {
namespace {

// XDG_RUNTIME_DIR points at the test's temporary folder, so the single-instance folder lives
// there. TearDown restores the old value, or unsets the variable when it was unset or empty.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    oldRuntime_ = old ? old : "";
    setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (oldRuntime_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    }
  }

  TempDir dir_;
  std::string oldRuntime_;
};

TEST_F(SingleInstanceTest, ASecondStartRaisesTheFirstAndEnds) {
  app::SingleInstance first;
  std::string error;
  ASSERT_TRUE(first.Acquire(error));
  EXPECT_EQ(error, "");
  int raised = 0;
  // Serve takes a callback for raising the window and one for a handed-over file; with no file
  // expected, the second fails the test.
  ASSERT_TRUE(first.Serve([&] { ++raised; }, [](const std::string&) { FAIL() << "no file was given"; }));

  struct stat folder {};
  ASSERT_EQ(stat(app::SingleInstance::Folder(error).c_str(), &folder), 0);
  // Only the owner's bits may be set: 0700.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  // This starts the real program with no arguments, as a second start.
  const pid_t second = Spawn(VZMINI_UPGRADER_PATH, {});
  ASSERT_GT(second, 0);
  int status = -1;
  // waitpid with WNOHANG polls without blocking and stores the exit status once; -1 means the
  // second start still runs.
  const auto ended = [&] {
    int now = 0;
    if (status == -1 && waitpid(second, &now, WNOHANG) == second) status = now;
    return status != -1;
  };
  ASSERT_TRUE(PumpUntil([&] { return ended() && raised > 0; }, std::chrono::seconds(20)))
      << "raised " << raised << " times; the second start " << (status == -1 ? "still runs" : "ended");
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Exactly one raise per second start.
  EXPECT_EQ(raised, 1);
}

TEST_F(SingleInstanceTest, ASecondStartsFileArrivesInTheFirstWindowAsADrop) {
  const auto firmware = dir_.Path() / "VZM_v2.15_test.stf";
  WriteFile(firmware, MakeImage(64 * 1024));
  DialogScript script([](wxDialog&, const ShownDialog& shown) { return AnswerBoxes(shown); });
  WindowUnderTest window(dir_.Path() / "none.reg");
  auto* status = dynamic_cast<wxStaticText*>(window->GetChildren().front()->FindWindow(1010));
  // The worker must be ready before serving, so a handed-over file is checked at once.
  ASSERT_TRUE(PumpUntil([&] { return window->WorkerIsReady(); }));

  app::SingleInstance first;
  std::string error;
  ASSERT_TRUE(first.Acquire(error));
  int raised = 0;
  // The handed-over path goes to the window through OpenFromSecondStart.
  ASSERT_TRUE(first.Serve([&] { ++raised; }, [&](const std::string& path) {
    window->OpenFromSecondStart(path);
  }));

  const pid_t second = Spawn(VZMINI_UPGRADER_PATH, {firmware.string()});
  ASSERT_GT(second, 0);
  int ended = -1;
  ASSERT_TRUE(PumpUntil(
      [&] {
        int now = 0;
        if (ended == -1 && waitpid(second, &now, WNOHANG) == second) ended = now;
        // Success needs both the second process to have ended and the file to have been checked.
        return ended != -1 && status->GetLabelText() == "Ready to Start";
      },
      std::chrono::seconds(20)));
  EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(window->PathText(), firmware.string());
  EXPECT_EQ(script.Shown().size(), 1u) << "a box besides the battery warning: " << script.Shown().back().message;
}

TEST(HandedOverPathTest, OnlyABoundedAbsolutePathIsAccepted) {
  // A slash plus kMaxPathBytes - 1 letters gives exactly kMaxPathBytes bytes; adding "b" makes it
  // one byte too long. The trailing NUL in each case counts in the size passed.
  const std::string longest = "/" + std::string(app::SingleInstance::kMaxPathBytes - 1, 'a');
  const struct {
    const char* name;
    std::string data;
    wxIPCFormat format;
    bool accepted;
  } cases[] = {
      {"absolute path", std::string("/home/u/VZM_v2.15.zip") + '\0', wxIPC_UTF8TEXT, true},
      {"non-ASCII name", std::string("/home/u/\xc3\xa9t\xc3\xa9.zip") + '\0', wxIPC_UTF8TEXT, true},
      {"longest path", longest + '\0', wxIPC_UTF8TEXT, true},
      {"one byte too long", longest + "b" + '\0', wxIPC_UTF8TEXT, false},
      {"relative path", std::string("VZM_v2.15.zip") + '\0', wxIPC_UTF8TEXT, false},
      {"control character", std::string("/tmp/a\nb.zip") + '\0', wxIPC_UTF8TEXT, false},
      {"empty", std::string(1, '\0'), wxIPC_UTF8TEXT, false},
      {"not text", std::string("/tmp/a.zip") + '\0', wxIPC_PRIVATE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> path = app::HandedOverPath(c.data.data(), c.data.size(), c.format);
    EXPECT_EQ(path.has_value(), c.accepted);
    if (path) {
      // An accepted path equals the data without its trailing NUL.
      EXPECT_EQ(*path + '\0', c.data);
    }
  }
}

TEST_F(SingleInstanceTest, AFolderOthersCanEnterIsRefused) {
  std::string error;
  const std::string folder = app::SingleInstance::Folder(error);
  ASSERT_FALSE(folder.empty());
  // Mode 0755 lets group and others enter the folder, so Folder must refuse it with an empty
  // result and an error.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(app::SingleInstance::Folder(error), "");
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace test
