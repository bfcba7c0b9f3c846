// One upgrader per user: a second start asks the first to come to the front and ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "gui_test_support.h"
#include "sim_handset.h"
#include "single_instance.h"

namespace test {
namespace {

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
  ASSERT_TRUE(first.Serve([&] { ++raised; }));

  struct stat folder {};
  ASSERT_EQ(stat(app::SingleInstance::Folder(error).c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  const pid_t second = Spawn(VZMINI_UPGRADER_PATH, {});
  ASSERT_GT(second, 0);
  int status = -1;
  const auto ended = [&] {
    int now = 0;
    if (status == -1 && waitpid(second, &now, WNOHANG) == second) status = now;
    return status != -1;
  };
  ASSERT_TRUE(PumpUntil([&] { return ended() && raised > 0; }, std::chrono::seconds(20)))
      << "raised " << raised << " times; the second start " << (status == -1 ? "still runs" : "ended");
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(raised, 1);
}

TEST_F(SingleInstanceTest, AFolderOthersCanEnterIsRefused) {
  std::string error;
  const std::string folder = app::SingleInstance::Folder(error);
  ASSERT_FALSE(folder.empty());
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(app::SingleInstance::Folder(error), "");
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace test
