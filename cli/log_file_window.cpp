/*
 * Sends the terminal front end's log lines to a file. Open picks where they go; AddLogLine then
 * formats each line and appends it under a mutex, flushing every line. The destructor closes only
 * a file that Open opened itself, so standard error is never closed.
 */
#include "log_file_window.h"

#include <chrono>
#include <filesystem>

#include "platform/files.h"
#include "ui/log_line.h"

namespace cli {

namespace {

// An error from equivalent, as for a path that does not exist yet, counts as not the same file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(platform::PathFromUtf8(a), platform::PathFromUtf8(b), ec) && !ec;
}

}  // namespace

bool LogFileWindow::Open(const std::string& name, const std::string& keep, std::string& error) {
  if (name.empty()) return true;
  if (name == "-") {
    file_ = stderr;
    return true;
  }
  if (SameFile(name, keep)) {
    error = "the log file " + name + " is the firmware file; it is not overwritten";
    return false;
  }
  platform::AppendRefusal refusal = platform::AppendRefusal::None;
  std::string reason;
  file_ = platform::OpenOwnFileToAppend(name, refusal, reason);
  if (file_ == nullptr) {
    error = "the log file " + name + platform::AppendRefusalText(refusal, reason, "log");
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
