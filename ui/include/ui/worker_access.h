#pragma once
// The dialog's reach into the upgrade thread beyond messages: the worker's window, the two
// direct calls it makes while the worker is idle, and the wait for the thread's end.
#include <string>

#include "platform/message_window.h"

namespace ui {

class WorkerAccess {
 public:
  virtual ~WorkerAccess() = default;

  // The worker's window; not alive before the worker is ready or after it has closed.
  virtual platform::WindowHandle Window() const = 0;
  // Stores the firmware path in the worker (m_strFilePath).
  virtual void SetFirmwarePath(const std::string& path) = 0;
  // The worker's check_chosen_file on the stored path; false: it has posted the refusal.
  virtual bool CheckChosenFile() = 0;
  // The old binary the last check found in the package (for the modem-mode handset), or an
  // empty text when it found none.
  virtual std::string OldBinaryPath() const = 0;
  // Waits without time limit until the upgrade thread has ended.
  virtual void WaitForThreadEnd() = 0;
};

}  // namespace ui
