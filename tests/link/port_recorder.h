#pragma once
// Plays the worker's window for a port under test: a message loop on its own thread that
// records every port notification, log line and request to the GUI side.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_window.h"

namespace vztest {

struct PortNotice {
  std::uint32_t code;
  std::intptr_t value;
};

class PortRecorder {
 public:
  PortRecorder();
  ~PortRecorder();

  platform::WindowHandle Handle() const { return handle_; }

  // Waits until `done` holds over what was recorded; false on time-out.
  bool WaitUntil(const std::function<bool(const PortRecorder&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the first notification with this code after the first `skip` of them.
  bool WaitForNotice(std::uint32_t code, std::intptr_t& value, std::size_t skip = 0,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Only inside WaitUntil's predicate, or after the port has stopped delivering.
  const std::vector<PortNotice>& Notices() const { return notices_; }
  const std::vector<std::string>& LogLines() const { return logLines_; }
  const std::vector<std::string>& ErrorBoxes() const { return errorBoxes_; }
  int CableWarnings() const { return cableWarnings_; }
  std::size_t CountOf(std::uint32_t code) const;
  bool HasLogContaining(const std::string& text) const;

  std::vector<PortNotice> NoticesCopy();
  std::vector<std::string> LogLinesCopy();

 private:
  platform::LRESULT Handle(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<PortNotice> notices_;
  std::vector<std::string> logLines_;
  std::vector<std::string> errorBoxes_;
  int cableWarnings_ = 0;

  platform::WindowHandle handle_;
  platform::MessageLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace vztest
