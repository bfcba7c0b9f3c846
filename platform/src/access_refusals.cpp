/*
 * Keeps the process's list of device paths whose opening was refused, and words the hint shown for
 * such a device. The list is a function-local static behind one mutex, with each path kept once in
 * the order first refused; AccessRefusedDevices hands back a copy. AccessHint names the device's
 * own group when that group may read and write it and is not root, else the usual serial group.
 */
#include "platform/access_refusals.h"

#include <algorithm>
#include <mutex>

#include "platform/format.h"
#include "platform/serial_device.h"

namespace platform {
namespace {

std::mutex& RefusedLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& Refused() {
  static std::vector<std::string> paths;
  return paths;
}

// The group that usually owns serial devices on Debian and its relatives.
constexpr const char kSerialGroup[] = "dialout";

}  // namespace

void NoteAccessRefused(const std::string& path) {
  std::lock_guard lock(RefusedLock());
  auto& paths = Refused();
  // A path refused again is not added a second time.
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

std::vector<std::string> AccessRefusedDevices() {
  std::lock_guard lock(RefusedLock());
  return Refused();
}

std::string AccessHint(const std::string& path) {
  const DeviceAccess access = DescribeDeviceAccess(path);
  // 0060 is group read (040) plus group write (020): mode 0660 with group "uucp" names uucp, while
  // mode 0600 names dialout.
  const bool groupMayUse = access.exists && (access.mode & 0060) == 0060 && access.group != "root";
  return StrFormat("permission denied on %s: install the udev rule (see README, \"Access to the port\") or join the %s "
                   "group",
                   path.c_str(), groupMayUse ? access.group.c_str() : kSerialGroup);
}

}  // namespace platform
