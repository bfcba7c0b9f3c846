// The modem port's byte I/O, the pauses and the link's stop.
#include "modem/modem_link.h"

#include <algorithm>
#include <chrono>

#include "modem/modem_waits.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace modem {
namespace {

// The port's write time-out, 5000 ms and 5000 ms a byte, bounds a write that makes no
// progress (the loader holds the line while it erases); never more than a minute.
std::chrono::milliseconds WriteStall(std::size_t bytes) {
  return std::chrono::milliseconds(std::min<std::size_t>(5000 + 5000 * bytes, 60000));
}

int ScaledMs(std::chrono::milliseconds ms) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(platform::Clock::Scaled(ms)).count());
}

}  // namespace

ModemLink::ModemLink(std::shared_ptr<platform::RegistryProvider> registry, platform::LogSink& log)
    : registry_(std::move(registry)), log_(log) {
  abort_.Create();
}

ModemLink::~ModemLink() { ClosePort(); }

void ModemLink::Log(const std::string& text, platform::COLORREF colour) {
  log_.Log(text + "\n", colour, platform::LOG_PLAIN);
}

bool ModemLink::Pause(std::uint32_t ms) {
  std::unique_lock lock(pauseLock_);
  return !pauseWake_.wait_for(lock, platform::Clock::Scaled(std::chrono::milliseconds(ms)),
                              [this] { return stopped_.load(); });
}

void ModemLink::Stop() {
  {
    std::lock_guard lock(pauseLock_);
    stopped_.store(true);
  }
  pauseWake_.notify_all();
  abort_.Signal();
}

bool ModemLink::WriteModem(std::span<const std::uint8_t> bytes) {
  if (stopped_.load()) return false;
  std::size_t written = 0;
  const std::chrono::milliseconds stall = WriteStall(bytes.size());
  platform::SerialStatus status = device_.WriteAll(bytes.data(), bytes.size(), abort_, written, std::max(ScaledMs(stall), 1));
  // Complete only once the device has taken the bytes (a USB modem's loader paces its erase
  // this way); bounded like the write.
  if (status.Ok()) {
    const auto deadline = platform::Clock::Now() + platform::Clock::Scaled(stall);
    std::size_t queued = 0;
    while ((status = device_.QueuedOutput(queued)).Ok() && queued > 0) {
      if (platform::Clock::Now() >= deadline) {
        status = {platform::syserr::kOperationAborted, ETIMEDOUT};
        break;
      }
      if (!Pause(1)) return false;
    }
  }
  if (!status.Ok() && !stopped_.load()) {
    Log(platform::StrFormat("modem write failed after %zu of %zu bytes: %d (%s)", written, bytes.size(), status.code,
                            platform::ErrnoText(status.errnum).c_str()),
        platform::kColourError);
  }
  return status.Ok() && written == bytes.size();
}

bool ModemLink::WriteModem(std::string_view text) {
  std::string shown(text);
  while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) shown.pop_back();
  log_.Log(shown + "\n", platform::kColourSent, platform::LOG_TX);
  return WriteModem(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::size_t ModemLink::ReadModem(std::span<std::uint8_t> buffer, std::uint32_t delayMs) {
  if (!Pause(delayMs)) return 0;
  std::size_t total = 0;
  while (total < buffer.size()) {
    std::size_t queued = 0;
    if (!device_.QueuedBytes(queued).Ok() || queued == 0) break;
    std::size_t got = 0;
    if (!device_.Read(buffer.data() + total, std::min(queued, buffer.size() - total), got).Ok() || got == 0) break;
    total += got;
  }
  return total;
}

bool ModemLink::SendPacket(std::span<const std::uint8_t> packet) {
  if (WriteModem(packet)) return true;
  Pause(kFailedWriteRestMs);
  return false;
}

}  // namespace modem
