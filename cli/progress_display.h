#pragma once
// The progress bar on a terminal (redrawn only when what it shows changes), or plain lines
// ("Progress: 45%") when the output is not a terminal.
#include <cstdio>
#include <string>

namespace cli {

class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  void SetRange(int lower, int upper);
  void SetPos(int position);
  // Takes the bar off the current line before other output; it comes back with the next move.
  void Clear();

 private:
  int Percent() const;
  void Draw();

  std::FILE* out_;
  bool terminal_;
  int lower_ = 0;
  int upper_ = 100;
  int pos_ = 0;
  int shownPercent_ = -1;
  bool barOnLine_ = false;
};

}  // namespace cli
