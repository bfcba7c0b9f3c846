#pragma once
// A port under test with a recording owner window, on a clock that runs ten times faster.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/ccom.h"
#include "platform/clock.h"
#include "port_recorder.h"
#include "res/messages.h"

namespace vztest {

class CComTest : public ::testing::Test {
 protected:
  static constexpr double kTimeScale = 0.1;

  void SetUp() override {
    platform::Clock::SetTimeScale(kTimeScale);
    com.SetOwnerWindow(recorder.Handle());
    com.SetWarningWindow(recorder.Handle());
  }
  void TearDown() override { platform::Clock::SetTimeScale(1.0); }

  // Opens and waits for the open's result; -1 when none came.
  std::intptr_t OpenAndWait(const std::string& name, std::uint32_t speed = 115200, int byteSize = 8) {
    const std::size_t before = OpenResults();
    com.Open(name, speed, byteSize, "NONE", 1);
    std::intptr_t result = -1;
    recorder.WaitForNotice(msg::WM_PORT_OPEN_CONTROL, result, before);
    return result;
  }

  std::size_t OpenResults() {
    std::size_t count = 0;
    for (const PortNotice& notice : recorder.NoticesCopy()) count += notice.code == msg::WM_PORT_OPEN_CONTROL;
    return count;
  }

  // Takes lines until `wanted` has been seen or `timeout` passed; returns every line taken.
  std::vector<std::string> ReadLinesUntil(const std::string& wanted,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::vector<std::string> lines;
    std::vector<std::uint8_t> dest(CCom::kExtractBufferSize);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const int length = com.ReadLine(dest.data());
      if (length > 0) {
        lines.emplace_back(reinterpret_cast<const char*>(dest.data()), static_cast<std::size_t>(length));
        if (lines.back() == wanted) return lines;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return lines;
  }

  PortRecorder recorder;
  CCom com;
};

}  // namespace vztest
