// The holder of a device's lock, from the kernel's table of file locks. Each line there reads
//   "<id>: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"
// with the major and minor of the file system's device in hex and the inode in decimal; a
// process waiting for a lock shows as "<id>: -> FLOCK ..." and holds nothing yet.
#include "platform/port_holder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

struct FileId {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned long long inode = 0;
  bool operator==(const FileId&) const = default;
};

// The pid of the exclusive advisory lock (flock) a line of the table describes on `file`;
// nothing for any other line (another file, a POSIX record lock, a shared lock, a waiter, a
// line not in the kernel's format).
std::optional<int> ExclusiveFlockOwner(const std::string& line, const FileId& file) {
  std::istringstream fields(line);
  std::string id, kind, qualifier, type, device;
  int pid = 0;
  if (!(fields >> id >> kind >> qualifier >> type >> pid >> device)) return std::nullopt;
  if (id.empty() || id.back() != ':' || kind != "FLOCK" || type != "WRITE") return std::nullopt;
  FileId locked;
  char tail = 0;
  if (std::sscanf(device.c_str(), "%x:%x:%llu%c", &locked.major, &locked.minor, &locked.inode, &tail) != 3) {
    return std::nullopt;
  }
  if (!(locked == file)) return std::nullopt;
  return pid;
}

std::string CommandName(const std::string& procRoot, int pid) {
  std::ifstream comm(procRoot + '/' + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::optional<PortHolder> FindPortHolder(const std::string& path, const std::string& procRoot) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  const FileId file{::major(info.st_dev), ::minor(info.st_dev), static_cast<unsigned long long>(info.st_ino)};

  std::ifstream locks(procRoot + "/locks");
  const int self = static_cast<int>(::getpid());
  for (std::string line; std::getline(locks, line);) {
    const std::optional<int> pid = ExclusiveFlockOwner(line, file);
    if (!pid || *pid == self) continue;
    // A lock whose owner this process cannot see (another pid namespace) shows pid 0.
    if (*pid <= 0) return PortHolder{};
    return PortHolder{*pid, CommandName(procRoot, *pid)};
  }
  return std::nullopt;
}

}  // namespace platform
