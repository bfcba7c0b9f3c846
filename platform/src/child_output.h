#pragma once
// What a child process says, between the thread that reads its pipes and the thread of the
// window that collects it: the output's lines, the tail of its errors, its end.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/child_process.h"

namespace platform::detail {

class ChildOutput {
 public:
  // A line longer than this is not one the caller can use: it is dropped, so that a child
  // that writes without line ends cannot fill the memory.
  static constexpr std::size_t kMaxLine = 1 << 20;

  ChildOutput(WindowHandle target, UINT message, WPARAM tag)
      : target_(std::move(target)), message_(message), tag_(tag) {}

  // From the reading thread: bytes of the standard output, and of the standard error.
  void Output(std::string_view bytes);
  void Errors(std::string_view bytes);
  // The child has ended and both its pipes are read to the end: a last line without its line
  // end counts as a line.
  void Ended(const ChildEnd& end);

  ChildNews Take();
  std::string ErrorTail() const;

 private:
  // Posts the message unless one is already on its way; call without the lock.
  void Tell(bool news);

  const WindowHandle target_;
  const UINT message_;
  const WPARAM tag_;

  mutable std::mutex mutex_;
  std::string partial_;  // the line being read
  ChildNews news_;       // what the target has not taken yet
  std::string errors_;
  bool told_ = false;    // a post is on its way that Take has not answered yet
};

}  // namespace platform::detail
