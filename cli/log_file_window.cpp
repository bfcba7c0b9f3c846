#include "log_file_window.h"

#include <chrono>
#include <filesystem>

#include "platform/files.h"
#include "ui/log_line.h"

namespace cli {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(platform::PathFromUtf8(a), platform::PathFromUtf8(b), ec) && !ec;
}

// What was wrong with the log file, as a sentence after "the log file NAME".
std::string RefusalText(platform::AppendRefusal refusal, const std::string& reason) {
  using platform::AppendRefusal;
  switch (refusal) {
    case AppendRefusal::Link: return " is a symbolic link; a log is never written through a link";
    case AppendRefusal::Folder: return " is a folder, not a file";
    case AppendRefusal::Fifo: return " is a FIFO (a named pipe), not a file";
    case AppendRefusal::Device: return " is a device, not a file";
    case AppendRefusal::OtherKind: return " is not a regular file";
    case AppendRefusal::OthersFile: return " belongs to another user; it is left as it is";
    case AppendRefusal::OpenFolder:
      return " is in a folder that other users may write to; a log is only written where no one else can "
             "replace it";
    case AppendRefusal::System:
    case AppendRefusal::None: break;
  }
  return " cannot be written: " + reason;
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
    error = "the log file " + name + RefusalText(refusal, reason);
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
