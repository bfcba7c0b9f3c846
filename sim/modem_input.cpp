/*
 * Splits the product's bytes with a state machine fed one byte at a time. Start opens a piece, and
 * Deciding collects bytes until decide() can classify them. Line, Packet, Data or Head then
 * collect bytes until the piece is whole and hand it to the sink. State persists across feed()
 * calls, so a piece may span chunks.
 */
#include "modem_input.h"

#include <cstring>

namespace vzsim {
namespace {

bool line_end(unsigned char c) { return c == '\r' || c == '\n'; }

}  // namespace

void ModemInput::reset() {
  state_ = State::Start;
  piece_.clear();
  data_.clear();
  swallow_lf_ = false;
}

void ModemInput::feed(const unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) take(data[i]);
}

void ModemInput::take(unsigned char c) {
  switch (state_) {
    case State::Start: {
      const bool swallow = swallow_lf_;
      swallow_lf_ = false;
      // The LF of a CR LF ending is dropped here even in the loader, where a lone LF would be a
      // head byte.
      if (swallow && c == '\n') return;
      if (line_end(c) && !loader_) return;  // an empty line
      piece_.assign(1, c);
      state_ = State::Deciding;
      decide();
      return;
    }
    case State::Deciding:
      piece_.push_back(c);
      decide();
      return;
    case State::Line:
      if (line_end(c)) {
        std::string line(piece_.begin(), piece_.end());
        state_ = State::Start;
        piece_.clear();
        swallow_lf_ = c == '\r';
        sink_.on_line(line);
      } else if (piece_.size() < kMaxLine) {
        piece_.push_back(c);
      }
      return;
    case State::Packet:
      piece_.push_back(c);
      if (piece_.size() < kModemPacketSize) return;
      packet_ = parse_modem_packet(piece_.data());
      piece_.clear();
      // A write block of length 0 goes to the sink at once with no data. A longer one, even above
      // 2048, first has that many bytes taken as its data.
      if (packet_.command == kModemWriteBlock && packet_.argument > 0) {
        data_.clear();
        data_size_ = packet_.argument;
        state_ = State::Data;
        return;
      }
      state_ = State::Start;
      sink_.on_packet(packet_, {});
      return;
    case State::Data:
      data_.push_back(c);
      if (data_.size() < data_size_) return;
      state_ = State::Start;
      sink_.on_packet(packet_, data_);
      return;
    case State::Head:
      piece_.push_back(c);
      if (piece_.size() < kModemHeadSize) return;
      state_ = State::Start;
      {
        Bytes head;
        head.swap(piece_);
        sink_.on_head(head);
      }
      return;
  }
}

// Looks at the first bytes of a piece until they tell what it is.
void ModemInput::decide() {
  const size_t n = piece_.size();
  if (n <= kModemPacketTagSize && std::memcmp(piece_.data(), kModemPacketTag, n) == 0) {
    if (n == kModemPacketTagSize) state_ = State::Packet;
    return;  // still a packet's tag
  }
  if (piece_[0] == 'A' || piece_[0] == 'a') {
    if (n == 1) return;
    if (piece_[1] == 'T' || piece_[1] == 't') {
      begin_line();
      return;
    }
  }
  if (loader_) {
    state_ = State::Head;  // n is at most 8: never a whole head yet
  } else {
    begin_line();
  }
}

// The bytes so far begin a line; they may already hold its end.
void ModemInput::begin_line() {
  Bytes first;
  first.swap(piece_);
  state_ = State::Line;
  // Replays the bytes in Line state, so a line end among them closes the line. For example, in MMI
  // mode "A" followed by CR gives the line "A".
  for (unsigned char c : first) take(c);
}

}  // namespace vzsim
