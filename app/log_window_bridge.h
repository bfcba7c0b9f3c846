#pragma once
// The worker's log window on the GUI thread. The worker calls AddLogLine on its own thread:
// each line is sent to a message window of the GUI thread's loop, so the caller continues
// only after the line is in the view, lines keep the worker's order, and the GUI thread
// inserts them even while it waits in a send to the worker or runs a modal dialog. A call
// on the GUI thread (its own lines) inserts at once. After Detach calls return at once and touch nothing.
#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>

#include "engine/log_window.h"
#include "log_view.h"
#include "platform/log_sink.h"
#include "platform/message_window.h"

namespace app {

class LogWindowBridge : public LogWindow, public platform::LogSink {
 public:
  // On the GUI thread, with the loop the GUI thread pumps.
  LogWindowBridge(platform::MessageLoop& guiLoop, LogView& view);
  ~LogWindowBridge() override;

  // On the GUI thread, before the view or the loop goes.
  void Detach();

  // Any thread.
  void AddLogLine(const std::string& text, platform::COLORREF colour, int kind) override;
  void ShowLogWindow(bool visible) override;
  // The GUI side's own lines (the port list read for the port setup dialog).
  void Log(const std::string& text, platform::COLORREF colour, int kind) override { AddLogLine(text, colour, kind); }

 private:
  platform::LRESULT Handle(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

  wxWeakRef<LogView> view_;                          // GUI thread only
  std::unique_ptr<platform::MessageWindow> window_;  // made and destroyed on the GUI thread
  const platform::WindowHandle handle_;
};

}  // namespace app
