#pragma once
// The progress bar on a terminal (redrawn only when what it shows changes), or plain lines
// ("Progress: 45%") when the output is not a terminal; either with the transfer's figures
// after it once they are known ("[####....]  45%  12.4 MiB of 29.0 MiB · 52.3 KiB/s · 5:24 left").
#include <cstdio>
#include <string>

namespace cli {

class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

  void SetRange(int lower, int upper);
  void SetPos(int position);
  // The figures shown after the percentage (empty: none). A terminal's bar shows each change;
  // plain lines show the figures of the moment with the next percentage.
  void SetDetail(const std::string& detail);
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
  std::string detail_;
  bool barOnLine_ = false;
};

}  // namespace cli
