#pragma once
// The advisory lock on every serial device this process opens: a second opener is refused
// even when it is privileged (TIOCEXCL alone does not stop root). A lock conflicts with any
// other descriptor of the device, this process's own too, so the devices this process has
// locked are kept in a table: a refusal while this process itself still holds the device
// (a close on its way on another thread) is worth waiting for; one by another process is not.
#include <string>

namespace platform::device_locks {

enum class Outcome {
  kTaken,          // the descriptor holds the device's lock now
  kHeldHere,       // another descriptor of this process holds it
  kHeldElsewhere,  // another process holds it
};

// Takes the exclusive lock of the open device `fd` without waiting. A device that cannot be
// locked at all (its file system keeps no locks) counts as taken: TIOCEXCL still guards it.
Outcome Take(int fd);

// Closes `fd`, a descriptor Take answered kTaken for, which releases its lock, and forgets
// the lock.
void CloseLocked(int fd);

// The device `path` names is locked by this process.
bool HeldHere(const std::string& path);

}  // namespace platform::device_locks
