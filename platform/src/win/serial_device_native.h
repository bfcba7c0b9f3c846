#pragma once
// What a serial device and its wake pipe hold on Windows.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <shared_mutex>

#include "platform/serial_device.h"

namespace platform {

struct WakePipe::Native {
  HANDLE event = nullptr;  // manual-reset
};

struct SerialDevice::Native {
  // What ClearCommError reports: the bytes queued each way, or a failure.
  SerialStatus CommQueues(std::size_t* in, std::size_t* out) const;

  mutable std::shared_mutex fdLock;  // shared for I/O, exclusive for Close
  HANDLE handle = nullptr;           // the comm handle, nullptr when closed
  // The line events a wait asks for: EV_DSR is dropped once a device refuses it.
  std::atomic<std::uint32_t> eventMask{0};
};

}  // namespace platform
