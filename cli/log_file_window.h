#pragma once
// The log window of the terminal front end: every line goes to a file (or standard error)
// in the log window's format. Lines come from the upgrade thread.
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/log_window.h"

namespace cli {

class LogFileWindow : public LogWindow {
 public:
  // "-" is standard error; an empty name keeps no log. Lines are appended to the file, which
  // must be a regular file of this user's in a folder no one else may write to (as
  // platform::OpenOwnFileToAppend opens it). False, with the reason in `error`, when it is not,
  // cannot be made, or is `keep` (the same file under any name), which is left untouched.
  bool Open(const std::string& name, const std::string& keep, std::string& error);
  ~LogFileWindow() override;

  void AddLogLine(const std::string& text, platform::COLORREF colour, int kind) override;
  // There is no window to show: the lines are written whether it would be visible or not.
  void ShowLogWindow(bool) override {}

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
};

}  // namespace cli
