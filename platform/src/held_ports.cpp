/*
 * Records, once per path, the ports found held by another program, together with the holder when
 * one can be found. It also words the "in use" message. The records sit in a static vector behind
 * one mutex, and HeldPorts returns a copy.
 */
#include <algorithm>
#include <mutex>

#include "platform/format.h"
#include "platform/port_holder.h"

namespace platform {
namespace {

std::mutex& HeldLock() {
  static std::mutex lock;
  return lock;
}

std::vector<HeldPort>& Held() {
  static std::vector<HeldPort> ports;
  return ports;
}

}  // namespace

std::string PortInUseText(const std::string& logName, const std::optional<PortHolder>& holder) {
  std::string text = logName + " is in use by another program";
  // Without a holder, or with a pid that is not positive, the base text stands alone; otherwise
  // "(process 1234)" is added, or "(cmd, process 1234)" when a command name is known.
  if (!holder || holder->pid <= 0) return text;
  if (holder->command.empty()) return text + StrFormat(" (process %d)", holder->pid);
  return text + StrFormat(" (%s, process %d)", holder->command.c_str(), holder->pid);
}

void NotePortHeld(const std::string& path) {
  // The holder is looked up before the lock is taken, so the lookup does not hold up other
  // callers.
  std::optional<PortHolder> holder = FindPortHolder(path);
  std::lock_guard lock(HeldLock());
  auto& ports = Held();
  auto known = std::find_if(ports.begin(), ports.end(), [&](const HeldPort& port) { return port.path == path; });
  if (known == ports.end()) {
    ports.push_back({path, std::move(holder)});
  } else if (holder) {
    known->holder = std::move(holder);
  }
}

std::vector<HeldPort> HeldPorts() {
  std::lock_guard lock(HeldLock());
  return Held();
}

}  // namespace platform
