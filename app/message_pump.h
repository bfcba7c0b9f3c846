#pragma once
// Pumps the dialog thread's message loop from the wx event loop: every wake-up of the loop
// (from any thread) schedules one coalesced CallAfter on the window, on the GUI thread, that
// handles what is queued. Nothing is scheduled or run once the pump is stopped, and wx drops
// a call still queued on a window that is destroyed.
#include <wx/window.h>

#include <memory>

#include "platform/message_window.h"

namespace app {

class MessagePump {
 public:
  // Starts pumping `loop` (bound to the GUI thread) on `window`'s queue. Stop, or destroy
  // the pump, before the window goes.
  MessagePump(platform::MessageLoop& loop, wxWindow& window);
  ~MessagePump();
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;

  // No further pumping; messages stay queued in the loop.
  void Stop();

 private:
  struct Shared;
  static void Schedule(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
};

}  // namespace app
