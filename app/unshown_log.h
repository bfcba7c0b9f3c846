#pragma once
// The worker's log sink while the desktop program has no log window of its own (it comes
// with development mode): lines are not kept and there is nothing to show.
#include "engine/log_window.h"

namespace app {

class UnshownLog : public LogWindow {
 public:
  void AddLogLine(const std::string&, platform::COLORREF, int) override {}
  void ShowLogWindow(bool) override {}
};

}  // namespace app
