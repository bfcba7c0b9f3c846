/*
 * Backs the wake pipe with one manual-reset event that Create makes once. A signal stays set until
 * it is cleared, so every waiter sees it. Before Create succeeds, signalling and clearing do
 * nothing and the pipe never reads as signalled.
 */
#include <windows.h>

#include "serial_device_native.h"
#include "win32_error.h"

namespace platform {

WakePipe::WakePipe() : native_(std::make_unique<Native>()) {}

WakePipe::~WakePipe() {
  if (native_->event != nullptr) ::CloseHandle(native_->event);
}

SerialStatus WakePipe::Create() {
  if (native_->event != nullptr) return {};
  native_->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return native_->event != nullptr ? SerialStatus{} : win::LastError();
}

void WakePipe::Signal() const {
  if (native_->event != nullptr) ::SetEvent(native_->event);
}

void WakePipe::Clear() const {
  if (native_->event != nullptr) ::ResetEvent(native_->event);
}

bool WakePipe::IsSignalled() const {
  return native_->event != nullptr && ::WaitForSingleObject(native_->event, 0) == WAIT_OBJECT_0;
}

}  // namespace platform
