// A child process's lines and end, as its window receives them, and a child that never
// outlives its ChildProcess or its parent. The children are small shell scripts.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_window.h"

namespace {

using namespace std::chrono_literals;
using platform::ChildEnd;
using platform::ChildProcess;

// kNews is the message the ChildProcess posts to the window when it has news; kTag travels with it
// as the WPARAM, and the signal test checks that every delivery carries it.
constexpr platform::UINT kNews = platform::kWmUser + 1;
constexpr platform::WPARAM kTag = 42;
// Id of the guard timer that Run arms, so a child that never ends fails the test instead of
// hanging it.
constexpr platform::UINT kGiveUp = 1;

// A process that has ended: none with its id, or one that nobody has reaped yet.
bool Gone(pid_t pid) {
  // Signal 0 sends nothing and only checks that the id can be signalled, so a failure here means
  // no such process is left.
  if (::kill(pid, 0) != 0) return true;
  // The stat line begins with the id, the name in parentheses, then a one-letter state; "Z" is an
  // ended child nobody has reaped yet. If the file cannot be read, state stays empty and the
  // answer is false.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, name, state;
  stat >> id >> name >> state;
  return state == "Z";
}

// Polls Gone every 10 ms and gives false only once bound has passed with the process still there.
bool GoneWithin(pid_t pid, std::chrono::seconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!Gone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// One child whose news the test's loop collects; the loop runs until `until` says so or the
// child has ended.
class Child {
 public:
  // The script runs through /bin/sh -c, so shell syntax, traps and $$ are available to it.
  explicit Child(const std::string& script) : Child("/bin/sh", {"-c", script}) {}
  // Members start in declaration order (loop_, window_, until_, child_), so the window exists
  // before its Handle is handed to the child. A failed Start is only a non-fatal expectation
  // carrying the error text.
  Child(const std::string& program, const std::vector<std::string>& args)
      : child_(std::make_unique<ChildProcess>(window_.Handle(), kNews, kTag)) {
    std::string error;
    EXPECT_TRUE(child_->Start(program, args, error)) << error;
  }

  // Runs the loop until the child has ended, or `until` is true after a batch of news.
  void Run(std::function<bool()> until = [] { return false; }) {
    // OnMessage consults until_ after each batch of news; Run may be called again on the same
    // Child, and lines keep growing across calls.
    until_ = std::move(until);
    // A 20000 ms guard; it is killed after the loop so a later Run starts with a fresh timer.
    window_.SetTimer(kGiveUp, 20000);
    loop_.Run();
    window_.KillTimer(kGiveUp);
  }

  std::vector<std::string> lines;
  // Set from the batch that reports the end; OnMessage flags any news after it, so overwriting it
  // on each message never loses an end.
  std::optional<ChildEnd> end;
  std::vector<platform::WPARAM> tags;

  ChildProcess& Process() { return *child_; }
  // Runs the ChildProcess destructor while the loop and window still exist.
  void Destroy() { child_.reset(); }

 private:
  platform::LRESULT OnMessage(platform::UINT message, platform::WPARAM w) {
    // A guard expiry records the failure and quits; it then falls through to the kNews check and
    // returns 0.
    if (message == platform::kWmTimer) {
      ADD_FAILURE() << "the child did not end";
      loop_.Quit();
    }
    if (message != kNews) return 0;
    tags.push_back(w);
    // One message can bring several lines at once, so the lines are appended as a batch.
    platform::ChildNews news = child_->TakeNews();
    EXPECT_FALSE(end.has_value()) << "news after the end";
    lines.insert(lines.end(), news.lines.begin(), news.lines.end());
    end = news.end;
    // Quits after the batch that carries the end, or as soon as until_ holds.
    if (end || until_()) loop_.Quit();
    return 0;
  }

  platform::MessageLoop loop_;
  platform::MessageWindow window_{loop_, [this](platform::UINT m, platform::WPARAM w, platform::LPARAM) {
                                    return OnMessage(m, w);
                                  }};
  std::function<bool()> until_;
  // Declared last, so it is destroyed first, before the window and loop it posts to.
  std::unique_ptr<ChildProcess> child_;
};

// Each case gets a fresh Child. In the first, "tw" and the later "o" join into "two", "\r\n" ends
// a line without keeping the '\r', the empty line gives "", and "three" still comes as a line once
// output ends, with {true, 7}. In the third, the shell kills itself, so "after" never prints and
// the end is {false, SIGKILL}.
TEST(ChildProcessTest, DeliversEachLineThenTheEnd) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> lines;
    ChildEnd end;
  };
  const std::vector<Case> cases = {
      {"lines split across writes, the last without its line end, an exit code",
       "printf 'one\\ntw'; sleep 0.2; printf 'o\\r\\n\\nthree'; exit 7",
       {"one", "two", "", "three"},
       {true, 7}},
      {"no output at all", "exit 0", {}, {true, 0}},
      {"ended by a signal", "echo before; kill -KILL $$; echo after", {"before"}, {false, SIGKILL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Child child(c.script);
    child.Run();
    EXPECT_EQ(child.lines, c.lines);
    ASSERT_TRUE(child.end.has_value());
    EXPECT_EQ(child.end->exited, c.end.exited);
    EXPECT_EQ(child.end->code, c.end.code);
    for (platform::WPARAM tag : child.tags) EXPECT_EQ(tag, kTag);
  }
}

// 10000 'a's then "last words\n" (11 bytes) on stderr: the tail keeps only its last kErrorTail
// bytes, all 'a' up to those 11, while stdout's "out" still arrives.
TEST(ChildProcessTest, KeepsTheTailOfItsErrors) {
  // 10000 bytes of 'a', then the last words; the output is read all the same.
  Child child("head -c 10000 /dev/zero | tr '\\000' a >&2; echo 'last words' >&2; echo out");
  child.Run();
  const std::string tail = child.Process().ErrorTail();
  EXPECT_EQ(tail.size(), ChildProcess::kErrorTail);
  EXPECT_EQ(tail.substr(tail.size() - 11), "last words\n");
  EXPECT_EQ(tail.find_first_not_of('a'), tail.size() - 11);
  EXPECT_EQ(child.lines, std::vector<std::string>{"out"});
}

TEST(ChildProcessTest, StopLetsTheChildEndInItsOwnWay) {
  // The TERM trap answers with "stopped" and exit 3, and the busy loop of short sleeps lets the
  // shell run the trap quickly. The first Run stops at "ready", so the trap is in place before
  // Stop is called.
  Child child("trap 'echo stopped; exit 3' TERM; echo ready; while :; do sleep 0.05; done");
  child.Run([&child] { return !child.lines.empty(); });
  ASSERT_EQ(child.lines, std::vector<std::string>{"ready"});

  // Only the TERM trap can produce "stopped" and exit code 3, so this checks that Stop lets the
  // script's own handler run.
  child.Process().Stop();
  child.Run();

  EXPECT_EQ(child.lines, (std::vector<std::string>{"ready", "stopped"}));
  ASSERT_TRUE(child.end.has_value());
  EXPECT_TRUE(child.end->exited);
  EXPECT_EQ(child.end->code, 3);
}

TEST(ChildProcessTest, AProgramThatCannotStartIsAnError) {
  // mkdtemp replaces the XXXXXX in place with a unique name and returns nullptr on failure.
  char folder[] = "/tmp/vz-child-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string plain = std::string(folder) + "/plain";
  // Written with no chmod, so the file has no execute bits.
  std::ofstream(plain) << "#!/bin/sh\necho never\n";  // not executable
  for (const std::string& program : {std::string("/nonexistent/program"), plain}) {
    SCOPED_TRACE(program);
    platform::MessageLoop loop;
    platform::MessageWindow window(loop, [](platform::UINT, platform::WPARAM, platform::LPARAM) { return 0; });
    ChildProcess child(window.Handle(), kNews, kTag);
    std::string error;
    EXPECT_FALSE(child.Start(program, {}, error));
    EXPECT_FALSE(error.empty());
    // Both failures come from Start itself: an error text and nothing posted, so DispatchPending
    // handles 0 messages.
    EXPECT_EQ(loop.DispatchPending(), 0);
  }

  // Executable, but nothing the system can run: the start is not held up to find out; the
  // child ends with 127 and says why.
  const std::string garbage = std::string(folder) + "/garbage";
  // Content the system cannot execute, then made executable: Start succeeds, and the failure shows
  // only as an end of {true, 127} and a message in the error tail.
  std::ofstream(garbage) << std::string(64, '\x7f');
  ::chmod(garbage.c_str(), 0755);
  Child child(garbage, {});
  child.Run();
  ASSERT_TRUE(child.end.has_value());
  // cpuMs is copied from the actual result, so the comparison covers only exited and code.
  EXPECT_EQ(*child.end, (ChildEnd{true, 127, child.end->cpuMs}));
  EXPECT_NE(child.Process().ErrorTail().find("cannot run the program: "), std::string::npos)
      << child.Process().ErrorTail();
  std::filesystem::remove_all(folder);
}

TEST(ChildProcessTest, DestroyingItEndsTheChildAndItsGroup) {
  // The shell puts sleep 30 in the background, prints its own id ($$) and the sleeper's ($!), then
  // waits.
  Child child("sleep 30 & echo $$ $!; wait");
  child.Run([&child] { return !child.lines.empty(); });
  ASSERT_EQ(child.lines.size(), 1u);
  pid_t shell = 0;
  pid_t sleeper = 0;
  // sscanf returns the number of fields it converted; 2 means both ids were read.
  ASSERT_EQ(std::sscanf(child.lines[0].c_str(), "%d %d", &shell, &sleeper), 2);

  const auto before = std::chrono::steady_clock::now();
  child.Destroy();

  // Destroy must return well before the 30 s sleep could end on its own.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "the destructor waited for the child's own end";
  EXPECT_TRUE(Gone(shell)) << "reaped by the destructor";
  // The sleeper is not this process's child, so the test allows it up to 5 s to disappear.
  EXPECT_TRUE(GoneWithin(sleeper, 5s));
}

TEST(ChildProcessTest, NothingArrivesOnceTheWindowIsGone) {
  platform::MessageLoop loop;
  int calls = 0;
  auto window = std::make_unique<platform::MessageWindow>(
      loop, [&calls](platform::UINT, platform::WPARAM, platform::LPARAM) {
        ++calls;
        return platform::LRESULT{0};
      });
  ChildProcess child(window->Handle(), kNews, kTag);
  std::string error;
  ASSERT_TRUE(child.Start("/bin/sh", {"-c", "sleep 0.2; echo late"}, error)) << error;
  // The window goes away before the child's 0.2 s sleep ends, so every piece of news comes after
  // it is gone.
  window.reset();

  // The news waits in the child for whoever asks.
  platform::ChildNews news;
  // Up to 500 polls 10 ms apart (about 5 s), collecting the lines and end straight from TakeNews.
  for (int i = 0; i < 500 && !news.end; ++i) {
    std::this_thread::sleep_for(10ms);
    platform::ChildNews more = child.TakeNews();
    news.lines.insert(news.lines.end(), more.lines.begin(), more.lines.end());
    news.end = more.end;
  }
  ASSERT_TRUE(news.end.has_value());
  EXPECT_EQ(news.lines, std::vector<std::string>{"late"});
  loop.DispatchPending();
  // Dispatching whatever the loop holds calls the handler zero times, so nothing was delivered for
  // the destroyed window.
  EXPECT_EQ(calls, 0);
}

#ifdef __linux__
// A parent that dies without a word (SIGKILL) takes its child with it.
TEST(ChildProcessTest, TheChildEndsWithItsParent) {
  // The file name carries this process's id so parallel runs do not collide; it is removed first
  // so no stale id is read.
  const std::string pidFile = ::testing::TempDir() + "child_process_test_" + std::to_string(::getpid());
  std::remove(pidFile.c_str());
  // The forked parent starts a ChildProcess and then pauses forever, so only SIGKILL ends it and
  // no destructor runs. The script writes its id, then execs sleep, which keeps that same id.
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    platform::MessageLoop loop;
    platform::MessageWindow window(loop, [](platform::UINT, platform::WPARAM, platform::LPARAM) { return 0; });
    ChildProcess child(window.Handle(), kNews, kTag);
    std::string error;
    // _exit leaves the fork without running the test process's exit path.
    if (!child.Start("/bin/sh", {"-c", "echo $$ > '" + pidFile + "'; exec sleep 30"}, error)) ::_exit(1);
    for (;;) ::pause();
  }
  pid_t child = 0;
  // Waits up to 500 × 10 ms for the file; child stays 0 until an id has been read from it.
  for (int i = 0; i < 500 && child == 0; ++i) {
    std::this_thread::sleep_for(10ms);
    std::ifstream(pidFile) >> child;
  }
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  std::remove(pidFile.c_str());

  ASSERT_GT(child, 0) << "the child did not start";
  // The grandchild must go within 5 s of its parent's death.
  EXPECT_TRUE(GoneWithin(child, 5s));
}
#endif

}  // namespace
