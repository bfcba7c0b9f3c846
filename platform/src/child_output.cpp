/*
 * Splits a child's standard output into lines and keeps the tail of its standard error, for a
 * window's thread to take. The reading thread's calls fill news_ under the mutex. Only the first
 * news since the last Take posts a message to the target, and Take clears told_ so that the next
 * news posts again. Each post is made after the lock is released.
 */
#include "child_output.h"

namespace platform {
namespace detail {

void ChildOutput::Output(std::string_view bytes) {
  bool news = false;
  {
    std::lock_guard lock(mutex_);
    partial_.append(bytes);
    std::size_t start = 0;
    // Cuts each complete line, dropping a CR before the LF: "ab\r\ncd" gives the line "ab" and
    // keeps "cd" as the partial line.
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
      std::size_t length = end - start;
      if (length > 0 && partial_[end - 1] == '\r') --length;
      news_.lines.push_back(partial_.substr(start, length));
      news = true;
    }
    partial_.erase(0, start);
    // A partial line grown past kMaxLine is thrown away instead of being kept.
    if (partial_.size() > kMaxLine) partial_.clear();
    // News posts only when no post is pending; the exchange marks one as pending.
    news = news && !std::exchange(told_, true);
  }
  Tell(news);
}

void ChildOutput::Errors(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  errors_.append(bytes);
  // Keeps only the last kErrorTail bytes of the error stream.
  if (errors_.size() > ChildProcess::kErrorTail) errors_.erase(0, errors_.size() - ChildProcess::kErrorTail);
}

void ChildOutput::Ended(const ChildEnd& end) {
  bool news = false;
  {
    std::lock_guard lock(mutex_);
    if (!partial_.empty()) news_.lines.push_back(std::exchange(partial_, {}));
    news_.end = end;
    // The end counts as news even without a last line, so the target always hears of it unless a
    // post is already on its way.
    news = !std::exchange(told_, true);
  }
  Tell(news);
}

void ChildOutput::Tell(bool news) {
  if (news) target_.Post(message_, tag_, 0);
}

ChildNews ChildOutput::Take() {
  std::lock_guard lock(mutex_);
  told_ = false;
  return std::exchange(news_, {});
}

std::string ChildOutput::ErrorTail() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace detail

ChildNews ChildProcess::TakeNews() { return output_->Take(); }

std::string ChildProcess::ErrorTail() const { return output_->ErrorTail(); }

}  // namespace platform
