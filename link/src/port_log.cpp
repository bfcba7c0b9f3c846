/*
 * Builds the port's diagnostic text and delivers it: log lines are sent to the owner window in the
 * error colour, and error boxes are posted to the warning window. The line builders turn a failed
 * status's errno into words. For permission or busy failures they also say who holds the device or
 * who may open it. Each builder returns an empty string when its case does not apply, so callers
 * log only what is not empty.
 */
#include "port_log.h"

#include <cerrno>

#include "platform/access_refusals.h"
#include "platform/format.h"
#include "platform/log_sink.h"
#include "platform/port_holder.h"
#include "res/messages.h"

namespace devlink::detail {

void SendLogLine(const platform::WindowHandle& owner, const std::string& text) {
  owner.Send(msg::LogText{text, platform::kColourError});
}

void PostErrorBox(const platform::WindowHandle& warning, const char* text) {
  warning.Post(msg::ShowErrorBox{text});
}

std::string ErrnoLine(const std::string& logName, const platform::SerialStatus& status) {
  return platform::StrFormat("[CCom] %s: %s (errno %d)\n", logName.c_str(), platform::ErrnoText(status.errnum).c_str(),
                             status.errnum);
}

std::string AccessHintLine(const std::string& path, const platform::SerialStatus& status) {
  if (status.errnum != EACCES && status.errnum != EPERM) return {};
  return "[CCom] " + platform::AccessHint(path) + "\n";
}

std::string AccessAdviceLine(const std::string& logName, const std::string& path, const platform::SerialStatus& status) {
  // EBUSY is checked first, because it needs only the process holding the path, not the device's
  // owner, group or mode.
  if (status.errnum == EBUSY) {
    return "[CCom] " + platform::PortInUseText(logName, platform::FindPortHolder(path)) + ".\n";
  }
  if (status.errnum != EACCES && status.errnum != EPERM) return {};

  const platform::DeviceAccess access = platform::DescribeDeviceAccess(path);
  // A device path that does not exist gets no advice from this function.
  if (!access.exists) return {};
  // 0060 masks the group's read and write bits: mode 0660 gives 0060 and the group advice, while
  // 0600 or 0640 fall through to the owner-only advice.
  const bool groupMayUse = (access.mode & 0060) == 0060;
  if (groupMayUse) {
    return platform::StrFormat(
        "[CCom] %s exists, but this user may not open it (owner %s, group %s, mode %04o). Members of the group "
        "'%s' may: add this user to it (sudo usermod -aG %s $USER) and log in again, or grant access with a "
        "udev rule.\n",
        logName.c_str(), access.owner.c_str(), access.group.c_str(), access.mode, access.group.c_str(),
        access.group.c_str());
  }
  return platform::StrFormat(
      "[CCom] %s exists, but only its owner %s may open it (group %s, mode %04o). Grant access with a udev rule, "
      "for example GROUP=\"dialout\", MODE=\"0660\", and add this user to that group.\n",
      logName.c_str(), access.owner.c_str(), access.group.c_str(), access.mode);
}

}  // namespace devlink::detail
