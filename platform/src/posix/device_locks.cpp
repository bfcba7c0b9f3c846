#include "device_locks.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace platform::device_locks {
namespace {

// A device by its node; the pid keeps a forked child (which inherits the table, not the
// locks it would take itself) from counting its parent's locks as its own.
struct Locked {
  dev_t device = 0;
  ino_t inode = 0;
  pid_t owner = 0;
  bool operator==(const Locked&) const = default;
};

// Taking a lock and consulting the table, and closing a descriptor and forgetting its lock,
// happen under this one mutex: a refusal is never judged by a table that a close has
// already changed after the lock was refused.
std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

std::vector<Locked>& Table() {
  static std::vector<Locked> locked;
  return locked;
}

Locked KeyOf(const struct stat& info) { return {info.st_dev, info.st_ino, ::getpid()}; }

bool InTable(const Locked& key) {
  const auto& table = Table();
  return std::find(table.begin(), table.end(), key) != table.end();
}

}  // namespace

Outcome Take(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Outcome::kTaken;
  const Locked key = KeyOf(info);
  std::lock_guard lock(TableLock());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return Outcome::kTaken;
    return InTable(key) ? Outcome::kHeldHere : Outcome::kHeldElsewhere;
  }
  Table().push_back(key);
  return Outcome::kTaken;
}

void CloseLocked(int fd) {
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  std::lock_guard lock(TableLock());
  // Unlocked before the close: a call still running on the descriptor in another thread (a
  // wait for events) would keep the lock past close() until it returns, while the table
  // already says the device is free.
  ::flock(fd, LOCK_UN);
  ::close(fd);
  if (!known) return;
  auto& table = Table();
  // Only a descriptor that took the lock has an entry; there is at most one per device.
  if (auto entry = std::find(table.begin(), table.end(), KeyOf(info)); entry != table.end()) table.erase(entry);
}

bool HeldHere(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  std::lock_guard lock(TableLock());
  return InTable(KeyOf(info));
}

}  // namespace platform::device_locks
