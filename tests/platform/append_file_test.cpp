// The appended log (the station's record): lines from several writers at once stay whole and
// all land at the end, what is there stays, and a link or a missing folder is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <memory>
#endif

#include "platform/append_file.h"

namespace {

namespace fs = std::filesystem;

class AppendFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("vz-append-") + test->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A path as the program names files: UTF-8.
  static std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

// Each writer holds its own handle, as two stations sharing one record do: every line goes to
// the end as it is then, whole, after what the file held before.
TEST_F(AppendFileTest, WritersAtOnceEachAppendWholeLinesAtTheEnd) {
  // A name beyond ASCII: the system must see the UTF-8 name, not the code page's reading.
  const fs::path file = dir_ / fs::u8path("Protokoll \xE2\x82\xAC.jsonl");
  std::ofstream(file, std::ios::binary) << "before\n";
  constexpr int kWriters = 3;
  constexpr int kLines = 300;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([this, w, &file] {
      platform::AppendFile out;
      std::string error;
      ASSERT_TRUE(out.Open(Utf8(file), error)) << error;
      for (int i = 0; i < kLines; ++i) {
        ASSERT_TRUE(out.Append("writer " + std::to_string(w) + " line " + std::to_string(i) + " " +
                               std::string(200, static_cast<char>('a' + w)) + "\n"));
      }
    });
  }
  for (std::thread& t : writers) t.join();

  std::istringstream lines(Read(file));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "before");
  std::map<int, int> next;  // each writer's lines in its own order
  int count = 0;
  while (std::getline(lines, line)) {
    int w = -1;
    int i = -1;
    char tail[256] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d %255s", &w, &i, tail), 3) << line;
    EXPECT_EQ(std::string(tail), std::string(200, static_cast<char>('a' + w))) << "a line cut into: " << line;
    EXPECT_EQ(i, next[w]++) << line;
    ++count;
  }
  EXPECT_EQ(count, kWriters * kLines);
}

TEST_F(AppendFileTest, AMissingFolderIsRefusedWithItsReason) {
  platform::AppendFile out;
  std::string error;
  EXPECT_FALSE(out.Open(Utf8(dir_ / "missing" / "record.jsonl"), error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(out.Append("lost\n")) << "nothing is open";
}

TEST_F(AppendFileTest, ALinkIsRefusedAndItsTargetLeftAlone) {
  const fs::path target = dir_ / "elsewhere";
  std::ofstream(target, std::ios::binary) << "kept";
  std::error_code made;
  fs::create_symlink(target, dir_ / "record.jsonl", made);
  if (made) GTEST_SKIP() << "this system makes no symbolic links here: " << made.message();

  platform::AppendFile out;
  std::string error;
  EXPECT_FALSE(out.Open(Utf8(dir_ / "record.jsonl"), error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(target), "kept");
}

#ifndef _WIN32
TEST_F(AppendFileTest, ANewFileIsReadableByOthers) {
  const mode_t mask = ::umask(022);
  platform::AppendFile out;
  std::string error;
  ASSERT_TRUE(out.Open(Utf8(dir_ / "record.jsonl"), error)) << error;
  ::umask(mask);
  EXPECT_EQ(fs::status(dir_ / "record.jsonl").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(AppendFileTest, AFifoWithoutAReaderIsRefusedAtOnce) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // On a thread of its own, left behind if the open waits: the test fails instead of hanging.
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> opened = done->get_future();
  std::thread([fifo, done] {
    platform::AppendFile onFifo;
    std::string why;
    done->set_value(onFifo.Open(fifo.string(), why));
  }).detach();
  ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the open waits for a reader";
  EXPECT_FALSE(opened.get());
}

// A file that takes only part of a line (here a file size limit; a full disk does the same):
// the part is taken back, the reason told, and the next line starts on a line of its own.
TEST_F(AppendFileTest, APartOfALineIsTakenBack) {
  const fs::path file = dir_ / "record.jsonl";
  std::ofstream(file, std::ios::binary) << "first\n";
  platform::AppendFile out;
  std::string error;
  ASSERT_TRUE(out.Open(Utf8(file), error)) << error;

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 6 + 50;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool appended = out.Append(std::string(200, 'x') + "\n", error);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(appended);
  EXPECT_NE(error.find("the file took 50 of the line's 201 bytes"), std::string::npos) << error;
  EXPECT_NE(error.find("taken back"), std::string::npos) << error;
  EXPECT_EQ(Read(file), "first\n");
  ASSERT_TRUE(out.Append("next\n", error)) << error;
  EXPECT_EQ(Read(file), "first\nnext\n");
}
#endif

}  // namespace
