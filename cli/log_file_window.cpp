#include "log_file_window.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "ui/log_line.h"

namespace cli {

bool LogFileWindow::Open(const std::string& name, std::string& error) {
  if (name.empty()) return true;
  if (name == "-") {
    file_ = stderr;
    return true;
  }
  file_ = std::fopen(name.c_str(), "w");
  if (file_ == nullptr) {
    error = "cannot write the log file " + name + ": " + std::strerror(errno);
    return false;
  }
  owned_ = true;
  return true;
}

LogFileWindow::~LogFileWindow() {
  if (owned_) std::fclose(file_);
}

void LogFileWindow::AddLogLine(const std::string& text, platform::COLORREF, int kind) {
  std::lock_guard lock(mutex_);
  if (file_ == nullptr) return;
  const std::string line = ui::FormatLogLine(text, kind, std::chrono::system_clock::now());
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace cli
