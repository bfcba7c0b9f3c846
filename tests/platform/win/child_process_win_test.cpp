// The Windows backend of ChildProcess: a console program's lines and exit code, a child that
// ends with its ChildProcess (the job object), and a program that cannot start. The children
// are cmd.exe and this test program itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/message_window.h"
#include "platform/process.h"

namespace {

using namespace std::chrono_literals;
using platform::ChildProcess;

constexpr platform::UINT kNews = platform::kWmUser + 1;

std::string SystemProgram(const char* name) {
  char folder[MAX_PATH];
  const UINT n = ::GetSystemDirectoryA(folder, MAX_PATH);
  return std::string(folder, n) + "\\" + name;
}

// Runs the loop until the child has ended, or `until` holds after a batch of news.
struct Collector {
  platform::MessageLoop loop;
  std::vector<std::string> lines;
  std::optional<platform::ChildEnd> end;
  std::function<bool()> until = [] { return false; };
  std::unique_ptr<ChildProcess> child;
  platform::MessageWindow window{loop, [this](platform::UINT m, platform::WPARAM, platform::LPARAM) {
                                   if (m == platform::kWmTimer) {
                                     ADD_FAILURE() << "the child did not end";
                                     loop.Quit();
                                   }
                                   if (m != kNews) return platform::LRESULT{0};
                                   platform::ChildNews news = child->TakeNews();
                                   lines.insert(lines.end(), news.lines.begin(), news.lines.end());
                                   end = news.end;
                                   if (end || until()) loop.Quit();
                                   return platform::LRESULT{0};
                                 }};

  bool Start(const std::string& program, const std::vector<std::string>& args) {
    child = std::make_unique<ChildProcess>(window.Handle(), kNews, 0);
    std::string error;
    const bool started = child->Start(program, args, error);
    EXPECT_TRUE(started) << error;
    return started;
  }
  void Run() {
    window.SetTimer(1, 30000);
    loop.Run();
    window.KillTimer(1);
  }
};

TEST(ChildProcessWinTest, DeliversItsLinesThenItsExitCode) {
  Collector c;
  ASSERT_TRUE(c.Start(SystemProgram("cmd.exe"), {"/c", "echo one&echo two&exit 7"}));
  c.Run();
  EXPECT_EQ(c.lines, (std::vector<std::string>{"one", "two"}));
  ASSERT_TRUE(c.end.has_value());
  EXPECT_TRUE(c.end->exited);
  EXPECT_EQ(c.end->code, 7);
}

TEST(ChildProcessWinTest, AProgramThatCannotStartIsAnError) {
  platform::MessageLoop loop;
  platform::MessageWindow window(loop, [](platform::UINT, platform::WPARAM, platform::LPARAM) { return 0; });
  ChildProcess child(window.Handle(), kNews, 0);
  std::string error;
  EXPECT_FALSE(child.Start("C:\\nonexistent\\program.exe", {}, error));
  EXPECT_FALSE(error.empty());
}

// The child for the test below: its arguments after the filter, one a line, as the C runtime's
// rules read them back from its command line.
TEST(ChildProcessWinTest, DISABLED_SaysItsArguments) {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 3; i < count; ++i) std::printf("[%ls]\n", args[i]);
  ::LocalFree(args);
}

TEST(ChildProcessWinTest, EachArgumentArrivesAsItWasGiven) {
  const std::vector<std::string> given = {"plain", "with space", "", "a \"quote\"", "trailing\\", "back\\\"slash",
                                          "tab\there"};
  std::vector<std::string> args = {"--gtest_also_run_disabled_tests",
                                   "--gtest_filter=ChildProcessWinTest.DISABLED_SaysItsArguments"};
  args.insert(args.end(), given.begin(), given.end());
  Collector c;
  ASSERT_TRUE(c.Start(platform::OwnProgramPath(), args));
  c.Run();
  std::vector<std::string> said;
  for (const std::string& line : c.lines) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') said.push_back(line.substr(1, line.size() - 2));
  }
  EXPECT_EQ(said, given);
}

// The child for the test below: says its process id, then waits long.
TEST(ChildProcessWinTest, DISABLED_SaysItsIdAndWaits) {
  std::printf("pid %lu\n", ::GetCurrentProcessId());
  std::fflush(stdout);
  std::this_thread::sleep_for(60s);
}

TEST(ChildProcessWinTest, DestroyingItEndsTheChild) {
  Collector c;
  c.until = [&c] { return !c.lines.empty() && c.lines.back().rfind("pid ", 0) == 0; };
  ASSERT_TRUE(c.Start(platform::OwnProgramPath(), {"--gtest_also_run_disabled_tests",
                                                   "--gtest_filter=ChildProcessWinTest.DISABLED_SaysItsIdAndWaits"}));
  c.Run();
  ASSERT_FALSE(c.lines.empty());
  const int pid = std::stoi(c.lines.back().substr(4));
  ASSERT_TRUE(platform::ProcessRuns(pid));

  c.child.reset();

  EXPECT_FALSE(platform::ProcessRuns(pid));
}

}  // namespace
