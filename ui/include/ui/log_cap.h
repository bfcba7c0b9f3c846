#pragma once
// How much the log view keeps: the newest lines up to a cap. Lines beyond it are dropped
// from the top in blocks, so that a long trace costs one removal per block rather than one
// per line. The view reports each appended line's length; the cap says how many characters
// to remove from the front.
#include <cstddef>
#include <deque>

namespace ui {

class LogCap {
 public:
  // At most `maxLines` + `block` - 1 lines are kept; each trim drops the oldest `block`.
  LogCap(std::size_t maxLines, std::size_t block) : maxLines_(maxLines), block_(block) {}

  // A line of `length` characters was appended. Returns how many characters to remove
  // from the front of the view (0: nothing).
  std::size_t Appended(std::size_t length);
  // The view was emptied.
  void Cleared() { lengths_.clear(); }
  std::size_t Lines() const { return lengths_.size(); }

 private:
  std::size_t maxLines_;
  std::size_t block_;
  std::deque<std::size_t> lengths_;
};

}  // namespace ui
