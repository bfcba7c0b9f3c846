// Threads that use message loops must leave nothing to run at their exit. MinGW-w64 emulates
// thread-local storage and frees a thread's copy before it runs the destructors registered
// for it, so a thread-local with a destructor crashes now and then when its thread ends.
// This program is linked with --wrap=__cxa_thread_atexit: every such registration is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../loop_thread.h"
#include "platform/message_window.h"

namespace {
std::atomic<int> g_registrations{0};
}  // namespace

extern "C" int __real___cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso);
extern "C" int __wrap___cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso) {
  ++g_registrations;
  return __real___cxa_thread_atexit(destructor, object, dso);
}

namespace {

TEST(ThreadExit, ThreadsWithLoopsOrSendsRegisterNothingForTheirExit) {
  const int before = g_registrations.load();
  {
    test::LoopThread dialog([](platform::UINT, platform::WPARAM, platform::LPARAM) -> platform::LRESULT { return 1; });
    std::thread helper([&] { EXPECT_EQ(dialog.Handle().Send(platform::kWmUser), 1); });
    helper.join();
    std::thread worker([&] {
      platform::MessageLoop loop;
      EXPECT_EQ(platform::MessageLoop::Current(), &loop);
      EXPECT_EQ(dialog.Handle().Send(platform::kWmUser), 1);
    });
    worker.join();
  }
  EXPECT_EQ(g_registrations.load(), before);
}

}  // namespace
