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
  // others may read it and append to it on Windows too), by the rule of OpenOwnFileToAppend
  // (files.h): a regular file of this user's, never through a link, never waited on, in a
  // folder no one else may replace it in. False with `error` when it cannot: what is wrong,
  // as a sentence to follow the file's name, with `what` naming the file's use ("record").
  bool Open(const std::string& path, std::string& error, const std::string& what = "file");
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
