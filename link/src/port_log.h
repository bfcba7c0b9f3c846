#pragma once
// The port's log lines and boxes: log lines are sent to the owner window as red plain lines,
// error boxes are posted to the GUI side.
#include <string>

#include "platform/message_window.h"
#include "platform/serial_device.h"

namespace devlink::detail {

inline constexpr const char kEventCreateFailText[] = "[CCom] 중첩입출력 이벤트 생성 실패";

void SendLogLine(const platform::WindowHandle& owner, const std::string& text);
// `text` has static storage: the receiver reads it after the post.
void PostErrorBox(const platform::WindowHandle& warning, const char* text);

// The errno behind a failure, in words: "[CCom] ttyUSB0: No such file or directory (errno 2)\n".
std::string ErrnoLine(const std::string& logName, const platform::SerialStatus& status);
// For a device this user may not open: how to get access, the udev rule or the group, in one
// line. Empty otherwise.
std::string AccessHintLine(const std::string& path, const platform::SerialStatus& status);
// For a device that exists but may not be opened: who may, and how to get access. For a busy
// device: that another program holds it, and which where that is known. Empty otherwise.
std::string AccessAdviceLine(const std::string& logName, const std::string& path, const platform::SerialStatus& status);

}  // namespace devlink::detail
