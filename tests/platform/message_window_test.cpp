/*
 * Tests that posts from other threads arrive in order, that Send returns the handler's result, and
 * that Send keeps working when threads send to each other or a third thread joins in. Posts wait
 * while a thread is inside a send. Timers fire once, can be re-armed, and can be killed even after
 * they expire. Clock's time scale shortens both sleeps and timers, and a loop driven from outside
 * gets woken. LoopThread runs a window on its own thread, and LocalLoop runs one on the test's
 * thread until kDone arrives. The fixture resets the time scale to 1.0 before and after each test,
 * so a scaled test cannot affect the next.
 */
#include "platform/message_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "loop_thread.h"
#include "platform/clock.h"

using namespace std::chrono_literals;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;
using test::LoopThread;

namespace {

constexpr UINT kA = platform::kWmUser + 1;
constexpr UINT kB = platform::kWmUser + 2;
// Posting kDone to a LocalLoop's window quits its loop.
constexpr UINT kDone = platform::kWmUser + 3;

// Records what a window received, on the window's thread.
struct Recorder {
  // The handler adds from the loop's thread while the test polls from its own, so both sides lock;
  // Snapshot returns a copy taken under the lock.
  std::mutex mutex;
  std::vector<std::pair<UINT, WPARAM>> seen;
  void Add(UINT m, WPARAM w) {
    std::lock_guard lock(mutex);
    seen.emplace_back(m, w);
  }
  std::vector<std::pair<UINT, WPARAM>> Snapshot() {
    std::lock_guard lock(mutex);
    return seen;
  }
};

// Runs a loop on the calling thread until kDone arrives or `limit` passes.
class LocalLoop {
 public:
  // The wrapper takes kDone before the test's handler, which therefore never sees it; window_ is
  // declared after loop_, so the loop exists when the window binds to it.
  explicit LocalLoop(std::function<LRESULT(UINT, WPARAM, LPARAM)> handler)
      : window_(loop_, [this, handler](UINT m, WPARAM w, LPARAM l) -> LRESULT {
          if (m == kDone) {
            loop_.Quit();
            return 0;
          }
          return handler(m, w, l);
        }) {}
  void RunUntilDone(std::chrono::milliseconds limit = 5s) {
    // Arms timer 999 with the limit in milliseconds, narrowed to the 32-bit width SetTimer takes.
    window_.SetTimer(999, static_cast<std::uint32_t>(limit.count()));
    loop_.Run();
  }
  platform::MessageLoop& Loop() { return loop_; }
  platform::MessageWindow& Window() { return window_; }

 private:
  platform::MessageLoop loop_;
  platform::MessageWindow window_;
};

class MessageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::Clock::SetTimeScale(1.0); }
  void TearDown() override { platform::Clock::SetTimeScale(1.0); }
};

TEST_F(MessageWindowTest, PostedMessagesArriveInOrder) {
  Recorder rec;
  {
    LoopThread t(LoopThread::WithRun([&](UINT m, WPARAM w, LPARAM) -> LRESULT {
      rec.Add(m, w);
      return 0;
    }));
    // 1000 posts from the test thread. The scope is held until all of them are recorded, and only
    // then is the LoopThread destroyed.
    for (WPARAM i = 0; i < 1000; ++i) t.Handle().Post(kA, i);
    while (rec.Snapshot().size() < 1000) std::this_thread::sleep_for(1ms);
  }
  auto seen = rec.Snapshot();
  // The i-th message recorded must carry WPARAM i.
  for (WPARAM i = 0; i < 1000; ++i) EXPECT_EQ(seen[i].second, i);
}

TEST_F(MessageWindowTest, SendReturnsHandlerResult) {
  // Send returns what the handler returned: 40 + 2 = 42.
  LoopThread t([](UINT m, WPARAM w, LPARAM l) -> LRESULT { return m == kA ? static_cast<LRESULT>(w) + l : 0; });
  EXPECT_EQ(t.Handle().Send(kA, 40, 2), 42);
}

// a is a pointer declared before b so that b's handler can reach it; a is built after b. a sends
// kA to b, b's handler sends kB back while a is still waiting, a answers 10, b returns 11, and a's
// send yields 11.
TEST_F(MessageWindowTest, MutualSendsDoNotDeadlock) {
  // B's handler of A's send sends back to A while A waits in that send.
  std::unique_ptr<LoopThread> a;
  LoopThread b([&](UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == kA) return a->Handle().Send(kB) + 1;
    return 0;
  });
  a = std::make_unique<LoopThread>(LoopThread::WithRun([](UINT m, WPARAM, LPARAM) -> LRESULT { return m == kB ? 10 : 0; }));
  LRESULT result = 0;
  a->RunOnThread([&] { result = b.Handle().Send(kA); });
  EXPECT_EQ(result, 11);
}

TEST_F(MessageWindowTest, ThirdThreadReachesAThreadBlockedInItsOwnSend) {
  // A is blocked in a send to B; B waits until a third thread's send to A has been handled.
  std::atomic<bool> thirdDone{false};
  std::unique_ptr<LoopThread> a;
  LoopThread b([&](UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != kA) return 0;
    // The third thread's send to a can only finish if a's waiting send also serves senders other
    // than b. b's handler blocks in join until then, and a's send gets 1.
    std::thread third([&] { thirdDone = a->Handle().Send(kB) == 7; });
    third.join();
    return 1;
  });
  a = std::make_unique<LoopThread>(LoopThread::WithRun([](UINT m, WPARAM, LPARAM) -> LRESULT { return m == kB ? 7 : 0; }));
  LRESULT result = 0;
  a->RunOnThread([&] { result = b.Handle().Send(kA); });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(thirdDone);
}

TEST_F(MessageWindowTest, PostedMessagesWaitWhileTheThreadIsInASend) {
  Recorder rec;
  std::unique_ptr<LoopThread> a;
  LoopThread b([&](UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == kA) {
      a->Handle().Post(kB, 1);  // must not run inside A's send
      a->Handle().Send(kB, 2);  // must run inside A's send
    }
    return 0;
  });
  // WithRun takes kRunMessage itself, so rec records only kB.
  a = std::make_unique<LoopThread>(LoopThread::WithRun([&](UINT m, WPARAM w, LPARAM) -> LRESULT {
    rec.Add(m, w);
    return 0;
  }));
  std::vector<std::pair<UINT, WPARAM>> duringSend;
  a->RunOnThread([&] {
    b.Handle().Send(kA);
    // Taken while still inside RunOnThread, before a's loop can handle anything queued: only the
    // sent (kB, 2) may be there. The posted (kB, 1) comes second, after the send returns.
    duringSend = rec.Snapshot();
  });
  ASSERT_EQ(duringSend.size(), 1u);
  EXPECT_EQ(duringSend[0].second, 2u);
  while (rec.Snapshot().size() < 2) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(rec.Snapshot()[1].second, 1u);
}

TEST_F(MessageWindowTest, SendToOwnThreadCallsHandlerDirectly) {
  int depth = 0;
  LocalLoop local([&](UINT m, WPARAM, LPARAM) -> LRESULT { return m == kA ? ++depth : 0; });
  // On the window's own thread Send calls the handler directly, with no loop running, and returns
  // 1.
  EXPECT_EQ(local.Window().Send(kA), 1);
}

TEST_F(MessageWindowTest, DestroyedWindowAndEndedLoopAnswerNothing) {
  platform::WindowHandle handle;
  {
    LoopThread t([](UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    handle = t.Handle();
    EXPECT_EQ(handle.Send(kA), 5);
  }
  // The handle outlives the window and loop: IsAlive is false, Post reports failure and Send
  // answers 0.
  EXPECT_FALSE(handle.IsAlive());
  EXPECT_FALSE(handle.Post(kA));
  EXPECT_EQ(handle.Send(kA), 0);
}

TEST_F(MessageWindowTest, TimerExpiryComesAfterQueuedPosts) {
  std::vector<UINT> order;
  LocalLoop* self = nullptr;
  LocalLoop local([&](UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m == platform::kWmTimer && w == 1) {
      order.push_back(m);
      self->Window().Post(kDone);
    } else if (m == kA) {
      order.push_back(m);
      if (order.size() == 1) std::this_thread::sleep_for(30ms);  // the timer falls due meanwhile
    }
    return 0;
  });
  self = &local;
  // Timer 1 falls due after 5 ms, but three posts are queued first, and the first of them sleeps
  // 30 ms. The expiry must still be handled only after all three posts.
  local.Window().SetTimer(1, 5);
  for (int i = 0; i < 3; ++i) local.Window().Post(kA);
  local.RunUntilDone();
  EXPECT_EQ(order, (std::vector<UINT>{kA, kA, kA, platform::kWmTimer}));
}

TEST_F(MessageWindowTest, TimersAreOneShotRestartOnRearmAndKillIsIdempotent) {
  std::vector<std::pair<WPARAM, platform::Clock::TimePoint>> expiries;
  LocalLoop* self = nullptr;
  LocalLoop local([&](UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m == platform::kWmTimer) {
      expiries.emplace_back(w, platform::Clock::Now());
      if (w == 3) self->Window().Post(kDone);
    }
    return 0;
  });
  self = &local;
  const auto start = platform::Clock::Now();
  local.Window().SetTimer(1, 40);
  // Re-arming restarts timer 1, so it fires once, at least 120 ms after start. Timer 2 is killed
  // twice and timer 7 was never armed: neither call may fail, and timer 2 never fires. Timer 3 at
  // 250 ms ends the loop.
  local.Window().SetTimer(1, 120);  // restart: only the later expiry counts
  local.Window().SetTimer(2, 20);
  local.Window().KillTimer(2);
  local.Window().KillTimer(2);
  local.Window().KillTimer(7);  // never armed
  local.Window().SetTimer(3, 250);
  local.RunUntilDone();
  ASSERT_EQ(expiries.size(), 2u);
  EXPECT_EQ(expiries[0].first, 1u);
  EXPECT_GE(expiries[0].second - start, 120ms);
  EXPECT_EQ(expiries[1].first, 3u);
  // Timer 1 has fired, so it is no longer armed.
  EXPECT_FALSE(local.Window().IsTimerArmed(1));
}

TEST_F(MessageWindowTest, KillDropsAnExpiryAlreadyQueued) {
  int timerSeen = 0;
  LocalLoop* self = nullptr;
  LocalLoop local([&](UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m == kA) {
      std::this_thread::sleep_for(30ms);  // timer 1 expires and is queued behind us
      // By now timer 1's expiry is already queued, and killing the timer must drop it, so
      // timerSeen stays 0.
      self->Window().KillTimer(1);
      self->Window().Post(kDone);
    } else if (m == platform::kWmTimer && w == 1) {
      ++timerSeen;
    }
    return 0;
  });
  self = &local;
  local.Window().SetTimer(1, 5);
  local.Window().Post(kA);
  local.RunUntilDone();
  EXPECT_EQ(timerSeen, 0);
}

TEST_F(MessageWindowTest, TimeScaleAppliesToTimersAndPauses) {
  // At scale 0.01 a 10000 ms sleep should take about 100 ms, checked as at least 100 ms and under
  // 5000 ms.
  platform::Clock::SetTimeScale(0.01);
  auto start = platform::Clock::Now();
  platform::Clock::Sleep(10000ms);
  EXPECT_LT(platform::Clock::Now() - start, 5000ms);
  EXPECT_GE(platform::Clock::Now() - start, 100ms);

  LocalLoop* self = nullptr;
  LocalLoop local([&](UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m == platform::kWmTimer && w == 1) self->Window().Post(kDone);
    return 0;
  });
  self = &local;
  start = platform::Clock::Now();
  local.Window().SetTimer(1, 10000);  // 100 ms at this scale
  // 1000000 ms at this scale is 10000 ms; the limit still fits in 32 bits.
  local.RunUntilDone(1000000ms);      // the guard timer is scaled too
  EXPECT_GE(platform::Clock::Now() - start, 100ms);
  EXPECT_LT(platform::Clock::Now() - start, 5000ms);
}

TEST_F(MessageWindowTest, ExternallyPumpedLoopIsWokenAndPumped) {
  // A loop driven by another event loop: the wake handler schedules DispatchPending.
  std::atomic<int> wakes{0};
  int handled = 0;
  platform::MessageLoop loop;
  platform::MessageWindow window(loop, [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; });
  // Nothing runs this loop. A post from another thread must call the wake handler, and
  // DispatchPending then handles the one queued message and reports 1.
  loop.SetWakeHandler([&] { ++wakes; });
  std::thread poster([&] { window.Post(kA); });
  poster.join();
  EXPECT_GE(wakes.load(), 1);
  EXPECT_EQ(loop.DispatchPending(), 1);
  EXPECT_EQ(handled, 1);
}

}  // namespace
