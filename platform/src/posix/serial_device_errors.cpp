// Errno texts and who may open a device node.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/serial_device.h"

namespace platform {

std::string ErrnoText(int errnum) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not be in the buffer.
  return strerror_r(errnum, buffer, sizeof buffer);
}

namespace {

std::string GroupName(gid_t gid) {
  std::vector<char> scratch(4096);
  struct group entry {};
  struct group* found = nullptr;
  if (getgrgid_r(gid, &entry, scratch.data(), scratch.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

std::string UserName(uid_t uid) {
  std::vector<char> scratch(4096);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, scratch.data(), scratch.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

}  // namespace

DeviceAccess DescribeDeviceAccess(const std::string& path) {
  DeviceAccess access;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return access;
  access.exists = true;
  access.owner = UserName(st.st_uid);
  access.group = GroupName(st.st_gid);
  access.mode = st.st_mode & 07777;
  return access;
}

}  // namespace platform
