#pragma once
// Serial devices that exist but that this user may not open (EACCES, EPERM), remembered for
// the whole process so that a front end can say at the end of a run how to get access, and
// the words that say it.
#include <string>
#include <vector>

namespace platform {

// Remembers `path` (once) as refused for want of permission. Any thread.
void NoteAccessRefused(const std::string& path);
// The devices noted so far, in the order first refused.
std::vector<std::string> AccessRefusedDevices();

// "permission denied on /dev/ttyUSB0: install the udev rule (see README, "Access to the
// port") or join the dialout group". The group is the device's own when its members may
// read and write it, dialout otherwise.
std::string AccessHint(const std::string& path);

}  // namespace platform
