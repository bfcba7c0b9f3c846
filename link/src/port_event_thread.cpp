// The event thread of one Open: it opens and configures the device, reports the result,
// then waits for line events and drains received bytes into the ring until the port is
// closed or its events are stopped.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>

#include "platform/format.h"
#include "platform/serial_device.h"
#include "port_core.h"
#include "port_log.h"
#include "res/messages.h"

namespace devlink::detail {
namespace {

using namespace std::chrono_literals;
using platform::SerialDevice;
using platform::SerialEvent;
using platform::SerialStatus;

// One drain takes at most this much of what is queued.
constexpr std::size_t kDrainLimit = 299900;
// The pause after every line event, so that arrivals are handled in batches.
constexpr std::chrono::milliseconds kEventPause{100};

// Reads what is queued (at most kDrainLimit bytes) into the ring; returns how many bytes.
std::size_t Drain(PortCore& core, const SerialDevice& device, std::uint8_t* buffer) {
  std::size_t queued = 0;
  if (!device.QueuedBytes(queued).Ok() || queued == 0) return 0;
  std::size_t count = 0;
  device.Read(buffer, std::min(queued, kDrainLimit), count);  // a failed read appends what it got
  if (count > 0) {
    std::lock_guard lock(core.ringLock);
    core.ring.Append(buffer, count);
  }
  return count;
}

std::size_t DrainAll(PortCore& core, const SerialDevice& device, std::uint8_t* buffer) {
  std::size_t total = 0;
  while (std::size_t n = Drain(core, device, buffer)) total += n;
  return total;
}

int ScaledMilliseconds(std::chrono::milliseconds ms) {
  auto scaled = std::chrono::duration_cast<std::chrono::milliseconds>(platform::Clock::Scaled(ms));
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(scaled.count(), 1));
}

void ServeDevice(PortCore& core, PortSession& session, const SerialDevice& device) {
  // Sized for the largest drain but left unfilled: only the pages a drain writes become resident.
  const auto drained = std::make_unique_for_overwrite<std::uint8_t[]>(kDrainLimit);
  std::uint8_t* const buffer = drained.get();
  // A device without modem lines (a pseudo-terminal) has no DSR to watch: its waits need no
  // time limit. One with them is sampled after every wake and at least every pause period.
  std::optional<bool> dsr = device.DsrOn();
  const int waitMs = dsr ? ScaledMilliseconds(kEventPause) : -1;
  bool goneReported = false;

  while (session.CurrentState() == PortSession::State::kRunning) {
    const SerialEvent event = device.WaitEvent(session.wake, waitMs);
    if (session.CurrentState() != PortSession::State::kRunning) {
      session.PostInterruptedWait();
      return;
    }

    bool happened = event.kind != SerialEvent::kTimeout;
    if (dsr) {
      const std::optional<bool> now = device.DsrOn();
      if (now && *now != *dsr) {
        dsr = now;
        session.Post(msg::WM_PORT_DSR_CHANGE, *now ? msg::DSR_ON : 0);
        happened = true;
      }
    }

    switch (event.kind) {
      case SerialEvent::kReadable:
        if (DrainAll(core, device, buffer) > 0) session.Post(msg::WM_PORT_RX_DATA, 0);
        break;
      case SerialEvent::kGone:
        // Unplugged, or the peer has gone: what arrived before still counts; then DSR off
        // once, and from then on every wait fails with access denied.
        if (DrainAll(core, device, buffer) > 0) session.Post(msg::WM_PORT_RX_DATA, 0);
        if (!goneReported) {
          goneReported = true;
          session.Post(msg::WM_PORT_DSR_CHANGE, 0);
        } else {
          session.Post(msg::WM_PORT_COMM_ERROR, event.status.code);
        }
        break;
      case SerialEvent::kFailed:
        session.Post(msg::WM_PORT_COMM_ERROR, event.status.code);
        break;
      case SerialEvent::kWoken:
      case SerialEvent::kTimeout:
        break;
    }
    if (happened) platform::Clock::Sleep(kEventPause);
  }
}

// Low latency on the converter, so that a short reply is not held for its latency timer. A
// device without a serial driver (a pseudo-terminal) says so quietly; a driver that refuses
// is told once a run, and the port is used as it is.
void RequestLowLatency(PortSession& session, SerialDevice& device, const std::string& logName) {
  static std::atomic<bool> refusalTold{false};
  const SerialStatus status = device.SetLowLatency();
  if (status.Ok() || status.errnum == ENOTTY || refusalTold.exchange(true)) return;
  session.Log(platform::StrFormat("%s low latency refused by the driver: short replies may wait for its timer\n",
                                  logName.c_str()));
  session.Log(ErrnoLine(logName, status));
}

void OpenAndServe(PortCore& core, const std::shared_ptr<PortSession>& session) {
  const std::string logName = platform::SerialLogName(session->portName);
  const std::string path = platform::SerialDevicePath(session->portName);
  auto device = std::make_shared<SerialDevice>();

  SerialStatus status = device->Open(path);
  if (!status.Ok()) {
    session->Post(msg::WM_PORT_OPEN_CONTROL, status.code);
    session->Log(platform::StrFormat("%s Port open fail - CreateFile fail GetLastError[%d]\n", logName.c_str(),
                                     status.code));
    session->Log(ErrnoLine(logName, status));
    if (std::string hint = AccessHintLine(path, status); !hint.empty()) session->Log(hint);
    if (std::string advice = AccessAdviceLine(logName, path, status); !advice.empty()) session->Log(advice);
    return;
  }
  {
    // A port closed (or reset) while it was opening stays closed: the device goes again.
    std::lock_guard lock(core.lock);
    if (core.session != session || session->CurrentState() != PortSession::State::kRunning) return;
    core.device = device;
  }

  status = device->Configure(session->settings);
  if (!status.Ok()) {
    // The device stays open; the worker closes it.
    session->Post(msg::WM_PORT_OPEN_CONTROL, status.code);
    session->Log(platform::StrFormat("%s Serial setup Fail - SetCommState fail GetLastError[%d] ", logName.c_str(),
                                     status.code));
    session->Log(ErrnoLine(logName, status));
    return;
  }
  RequestLowLatency(*session, *device, logName);
  session->Post(msg::WM_PORT_OPEN_CONTROL, 0);
  ServeDevice(core, *session, *device);
}

}  // namespace

void RunEventThread(std::shared_ptr<PortCore> core, std::shared_ptr<PortSession> session) {
  OpenAndServe(*core, session);
  session->MarkFinished();
}

}  // namespace devlink::detail
