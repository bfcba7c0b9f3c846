#pragma once
// Ours: the check after a completed upgrade that the handset came back in its normal mode and
// runs the image's versions, as the dialog's controller drives it. The engine's
// implementation (HandsetVerification) runs it on a thread of its own and reaches the dialog
// only by the message it posts at its end.
#include <string>

#include "platform/message_window.h"

namespace ui {

class UpgradeCheck {
 public:
  struct Outcome {
    bool passed = false;  // the handset came back running the image's versions
    std::string text;     // what was found, for the user
  };

  virtual ~UpgradeCheck() = default;

  // After the completed upgrade of `firmware`, once the worker has told the attempt's end:
  // starts the check. When it has ended (its port closed), `done` is posted `message`.
  virtual void Start(const std::string& firmware, platform::WindowHandle done, platform::UINT message) = 0;
  // Asks a running check to end at once; its message still follows.
  virtual void Stop() = 0;
  // Once the message has come: what the check found.
  virtual Outcome Finish() = 0;
  // The line under the progress bar while the check runs.
  virtual std::string WaitingText() const = 0;
};

}  // namespace ui
