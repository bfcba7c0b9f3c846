#pragma once
// A log that lines are appended to, each line in a single write: a program that crashes
// leaves at most a line missing, never half of one, and programs appending to the same file
// at once never cut into each other's lines. The file is never opened through a link, and
// opening never waits (a FIFO without a reader in the file's place is refused at once).
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class AppendFile {
 public:
  AppendFile();
  ~AppendFile();  // closes
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens the file `path` (UTF-8) for appending, made when it is missing (0644 on Linux;
  // others may read it and append to it on Windows too); false with the system's reason in
  // `error` when it cannot, or when `path` is a link.
  bool Open(const std::string& path, std::string& error);
  // Appends `line` (with its line end) in one write; false with the reason in `error` when no
  // file is open or the file did not take all of it. A line the file took only part of (a
  // full disk) is taken back where the file allows, so that the next line starts on a line
  // of its own.
  bool Append(std::string_view line, std::string& error);
  bool Append(std::string_view line) {
    std::string error;
    return Append(line, error);
  }

 private:
  struct Native;  // the open file as the system holds it
  std::unique_ptr<Native> native_;
};

}  // namespace platform
