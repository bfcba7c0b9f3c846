/*
 * Records each appended line's length. Once maxLines_ plus block_ lines are held, it drops the
 * oldest block_ lines and returns their total length.
 */
#include "ui/log_cap.h"

namespace ui {

std::size_t LogCap::Appended(std::size_t length) {
  lengths_.push_back(length);
  if (lengths_.size() < maxLines_ + block_) return 0;
  std::size_t removed = 0;
  for (std::size_t i = 0; i < block_; ++i) {
    removed += lengths_.front();
    lengths_.pop_front();
  }
  return removed;
}

}  // namespace ui
