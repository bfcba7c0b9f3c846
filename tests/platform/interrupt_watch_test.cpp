// Ctrl+C, SIGTERM and SIGHUP are honoured at every moment of a run: posted to the dialog's
// window while one takes them, and ending the process at once while none does.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "loop_thread.h"
#include "platform/interrupt_watch.h"

namespace {

using namespace std::chrono_literals;

constexpr int kExitInterrupted = 130;
constexpr platform::UINT kInterrupt = platform::kWmUser + 1;
constexpr platform::UINT kHangUp = platform::kWmUser + 2;

// Sends `signal` to the process (not to the calling thread, where it is blocked) and gives
// the watch time to end it; returns only when it did not.
void SignalAndWait(int signal) {
  ::kill(::getpid(), signal);
  std::this_thread::sleep_for(10s);
}

TEST(InterruptWatchDeathTest, EachSignalEndsTheProcessWhileNoWindowTakesIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          platform::InterruptWatch::BlockSignals();
          platform::InterruptWatch watch(kExitInterrupted);
          SignalAndWait(signal);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(kExitInterrupted), "");
    // Once the window has gone: the loop is over, nothing takes them any more.
    EXPECT_EXIT(
        {
          platform::InterruptWatch::BlockSignals();
          platform::InterruptWatch watch(kExitInterrupted);
          {
            test::LoopThread loop([](platform::UINT, platform::WPARAM, platform::LPARAM) { return 0; });
            watch.Direct(loop.Handle(), kInterrupt, kHangUp);
            watch.Undirect();
          }
          SignalAndWait(signal);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(kExitInterrupted), "");
  }
}

// Exits 7 once SIGHUP and SIGTERM have both reached the window the watch is directed to.
void SignalADirectedWatch() {
  platform::InterruptWatch::BlockSignals();
  platform::InterruptWatch watch(kExitInterrupted);
  std::promise<void> interrupt;
  std::promise<void> hangUp;
  test::LoopThread loop([&](platform::UINT message, platform::WPARAM, platform::LPARAM) {
    if (message == kInterrupt) interrupt.set_value();
    if (message == kHangUp) hangUp.set_value();
    return 0;
  });
  watch.Direct(loop.Handle(), kInterrupt, kHangUp);
  ::kill(::getpid(), SIGHUP);
  ::kill(::getpid(), SIGTERM);
  const bool posted = interrupt.get_future().wait_for(10s) == std::future_status::ready &&
                      hangUp.get_future().wait_for(10s) == std::future_status::ready;
  watch.Undirect();
  std::_Exit(posted ? 7 : 1);
}

TEST(InterruptWatchDeathTest, ADirectedWatchPostsEachSignalToItsWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SignalADirectedWatch(), ::testing::ExitedWithCode(7), "");
}

}  // namespace
