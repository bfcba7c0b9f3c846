/*
 * Shows progress as a percentage of a range. SetRange resets it, and SetPos draws only when the
 * whole percent changes. Clear erases a terminal bar before other output and makes the next SetPos
 * draw again. A terminal gets a bar rewritten in place after a carriage return; other output gets
 * one line per percent drawn.
 */
#include "progress_display.h"

#include <algorithm>

namespace cli {
namespace {
constexpr int kBarWidth = 40;
}

void ProgressDisplay::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  pos_ = lower;
  shownPercent_ = -1;
}

void ProgressDisplay::SetPos(int position) {
  pos_ = position;
  if (Percent() == shownPercent_) return;
  shownPercent_ = Percent();
  Draw();
}

void ProgressDisplay::SetDetail(const std::string& detail) {
  if (detail == detail_) return;
  detail_ = detail;
  if (terminal_ && barOnLine_) Draw();
}

int ProgressDisplay::Percent() const {
  if (upper_ <= lower_) return 0;
  // The position is clamped into the range: for 0..200, a position of 90 gives 45 and 250 gives
  // 100. An empty or reversed range always gives 0.
  const long long done = std::clamp<long long>(static_cast<long long>(pos_) - lower_, 0, upper_ - lower_);
  return static_cast<int>(done * 100 / (upper_ - lower_));
}

void ProgressDisplay::Draw() {
  const int percent = shownPercent_;
  if (!terminal_) {
    if (detail_.empty()) {
      std::fprintf(out_, "Progress: %d%%\n", percent);
    } else {
      std::fprintf(out_, "Progress: %d%%  %s\n", percent, detail_.c_str());
    }
    std::fflush(out_);
    return;
  }
  // With a 40-cell bar, 45% fills 18 cells.
  const int filled = percent * kBarWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  if (detail_.empty()) {
    std::fprintf(out_, "\r[%s] %3d%%", bar.c_str(), percent);
  } else {
    std::fprintf(out_, "\r[%s] %3d%%  %s\033[K", bar.c_str(), percent, detail_.c_str());
  }
  std::fflush(out_);
  barOnLine_ = true;
}

void ProgressDisplay::Clear() {
  if (!barOnLine_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  barOnLine_ = false;
  shownPercent_ = -1;  // redraw on the next move
}

}  // namespace cli
