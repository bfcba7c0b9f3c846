#include <windows.h>

#include "platform/serial_device.h"
#include "win32_error.h"

namespace platform {

WakePipe::~WakePipe() {
  if (event_ != nullptr) ::CloseHandle(event_);
}

SerialStatus WakePipe::Create() {
  if (event_ != nullptr) return {};
  event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event_ != nullptr ? SerialStatus{} : win::LastError();
}

void WakePipe::Signal() const {
  if (event_ != nullptr) ::SetEvent(event_);
}

void WakePipe::Clear() const {
  if (event_ != nullptr) ::ResetEvent(event_);
}

bool WakePipe::IsSignalled() const {
  return event_ != nullptr && ::WaitForSingleObject(event_, 0) == WAIT_OBJECT_0;
}

}  // namespace platform
