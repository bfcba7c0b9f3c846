#pragma once
// The log window as the worker sees it: it appends lines and is shown or hidden. The GUI
// implements it with its window (on the GUI thread); tests keep the lines in memory.
#include <string>

#include "platform/log_sink.h"

class LogWindow {
 public:
  virtual ~LogWindow() = default;
  virtual void AddLogLine(const std::string& text, platform::COLORREF colour, int kind) = 0;
  virtual void ShowLogWindow(bool visible) = 0;
};
