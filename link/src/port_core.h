#pragma once
// What the port object shares with its threads. Everything here is held by shared pointer,
// so that a thread which outlives the port object (a close that overran its bound, an event
// thread stuck in a send at destruction) never touches freed memory.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/receive_ring.h"
#include "platform/clock.h"
#include "platform/message_window.h"
#include "platform/serial_device.h"

namespace devlink::detail {

class PortSession;

struct PortCore {
  std::mutex lock;                                   // guards device and session
  std::shared_ptr<platform::SerialDevice> device;    // the open device: the port's handle
  std::shared_ptr<PortSession> session;              // the session of the latest Open

  std::mutex ringLock;                               // held for every append and extraction
  ReceiveRing ring;
};

// One Open: the settings, the windows to report to, and the control of its event thread.
class PortSession {
 public:
  enum class State {
    kRunning,   // opening or serving the device
    kClosed,    // the port was closed: report the interrupted wait, then end
    kSilenced,  // end without delivering anything more
  };

  PortSession(std::string portName, platform::LineSettings settings, platform::WindowHandle owner,
              platform::WindowHandle warning);

  // Both wake pipes; created before the event thread starts.
  platform::SerialStatus CreatePipes();

  // Ends the event thread. A state only ever moves down the list above.
  void Stop(State why);
  State CurrentState() const;

  // Posts WM_PORT_NOTIFY while running.
  void Post(std::uint32_t code, std::intptr_t value);
  // Posts the communication error of a wait that a close interrupted (after Stop(kClosed)).
  void PostInterruptedWait();
  // Sends a red log line to the owner unless silenced.
  void Log(const std::string& text) const;

  void MarkFinished();
  // Whether the event thread ended within `bound`.
  bool WaitFinished(platform::Clock::Duration bound);

  const std::string portName;
  const platform::LineSettings settings;
  const platform::WindowHandle owner;
  const platform::WindowHandle warning;
  platform::WakePipe wake;        // stops the event thread's wait
  platform::WakePipe writeAbort;  // ends a pending write

 private:
  mutable std::mutex postLock_;  // a post and a state change never overlap
  State state_ = State::kRunning;
  std::mutex finishLock_;
  std::condition_variable finished_;
  bool isFinished_ = false;
};

// One Write: a copy of the bytes and its outcome.
struct WriteJob {
  std::vector<std::uint8_t> data;
  std::shared_ptr<platform::SerialDevice> device;
  std::shared_ptr<PortSession> session;
  std::size_t written = 0;  // read only after the writer thread has been joined
  bool succeeded = false;   // likewise
  std::atomic<bool> ended{false};
};

// The event thread: opens and configures the device of `session`, then serves it.
void RunEventThread(std::shared_ptr<PortCore> core, std::shared_ptr<PortSession> session);

}  // namespace devlink::detail
