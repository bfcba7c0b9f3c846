/*
 * Emulates line timing in both directions. OutputPacer stamps each queued byte with the time it
 * finishes crossing the line, take_due() releases bytes as converter packets, and next_due() tells
 * the caller when to ask again. InputPacer keeps line_free_, the time up to which the bytes
 * already read have crossed, and arrived(), consumed() and drained() move it.
 */
#include "line_pacer.h"

#include <algorithm>
#include <cstdint>

namespace vzsim {
namespace {

// Ten bits a byte: at 9600 baud this is 1,041,666 ns. It is only called when baud is non-zero.
Clock::duration byte_time(unsigned baud) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / baud));
}

}  // namespace

void OutputPacer::send(const unsigned char* data, size_t size, Clock::time_point not_before) {
  for (size_t i = 0; i < size; ++i) {
    if (baud_ == 0) {
      bytes_.push_back({data[i], not_before});
      continue;
    }
    // Each byte lands one byte time after the later of the previous byte and not_before, so a
    // burst spreads out at line rate.
    line_free_ = std::max(line_free_, not_before) + byte_time(baud_);
    bytes_.push_back({data[i], line_free_});
  }
}

std::vector<unsigned char> OutputPacer::take_due(Clock::time_point now) {
  std::vector<unsigned char> out;
  if (baud_ == 0) {
    while (!bytes_.empty() && bytes_.front().arrives <= now) {
      out.push_back(bytes_.front().value);
      bytes_.pop_front();
    }
    return out;
  }
  size_t arrived = 0;
  while (arrived < bytes_.size() && bytes_[arrived].arrives <= now) ++arrived;
  // Full packets go at once; a partial one when the latency timer has run out since its
  // first byte came in.
  while (arrived >= kPacket || (arrived > 0 && now - bytes_.front().arrives >= latency_)) {
    size_t n = std::min(arrived, kPacket);
    for (size_t i = 0; i < n; ++i) {
      out.push_back(bytes_.front().value);
      bytes_.pop_front();
    }
    arrived -= n;
  }
  return out;
}

Clock::time_point OutputPacer::next_due() const {
  if (bytes_.empty()) return Clock::time_point::max();
  if (baud_ == 0) return bytes_.front().arrives;
  const Clock::time_point full = bytes_[std::min(bytes_.size(), kPacket) - 1].arrives;
  const Clock::time_point timer = bytes_.front().arrives + latency_;
  return bytes_.size() >= kPacket ? std::min(full, timer) : timer;
}

void OutputPacer::clear() { bytes_.clear(); }

size_t InputPacer::allowance(Clock::time_point now) const {
  if (baud_ == 0) return SIZE_MAX;
  if (quiet_) return 1;
  if (now < line_free_) return 0;
  // What has crossed the line since it last carried a byte we read, at most one buffer.
  return std::min<size_t>(static_cast<size_t>((now - line_free_) / byte_time(baud_)), kBuffer);
}

void InputPacer::arrived(Clock::time_point now) {
  quiet_ = false;
  if (now - drained_at_ >= kInTransit) line_free_ = std::max(line_free_, now);
}

void InputPacer::consumed(size_t bytes, Clock::time_point now) {
  if (baud_ == 0 || bytes == 0) return;
  const auto bt = byte_time(baud_);
  // Idle credit is capped. line_free_ is first raised to no earlier than one buffer's time before
  // now, then advanced by the bytes read.
  line_free_ = std::max(line_free_, now - bt * static_cast<long>(kBuffer)) + bt * static_cast<long>(bytes);
}

Clock::time_point InputPacer::bytes_due(size_t count) const {
  return baud_ == 0 ? Clock::time_point{} : line_free_ + byte_time(baud_) * static_cast<long>(count);
}

}  // namespace vzsim
