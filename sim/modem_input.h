// Cuts what the product sends to the modem handset into command lines, command packets
// (a write block with its data) and the raw head of the image, in whatever chunks the bytes
// arrive. The first bytes of each piece tell which it is: "defghipq" a packet, "AT" or "at"
// a command line; anything else is, in the loader, the 64 head bytes of the image that the
// product sends raw before its first write block, and in MMI mode a line of noise.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "modem_packet.h"

namespace vzsim {

constexpr size_t kModemHeadSize = 64;

class ModemInput {
 public:
  using Bytes = std::vector<unsigned char>;

  class Sink {
   public:
    // A line without its end (CR, LF or CR LF).
    virtual void on_line(const std::string& line) = 0;
    // A packet; `data` holds the bytes that follow a write block (empty for the others).
    virtual void on_packet(const ModemPacket& packet, const Bytes& data) = 0;
    virtual void on_head(const Bytes& head) = 0;

   protected:
    ~Sink() = default;
  };

  explicit ModemInput(Sink& sink) : sink_(sink) {}

  // In the loader, bytes that begin no packet and no command are the image's head; a CR or
  // LF there is a head byte too, except the LF right after a command's CR.
  void set_loader(bool loader) { loader_ = loader; }
  void feed(const unsigned char* data, size_t size);
  // Forgets a piece half received (the port was closed or the handset left the bus).
  void reset();

 private:
  enum class State { Start, Deciding, Line, Packet, Data, Head };

  void take(unsigned char byte);
  void decide();
  void begin_line();

  static constexpr size_t kMaxLine = 512;

  Sink& sink_;
  bool loader_ = false;
  State state_ = State::Start;
  Bytes piece_;             // the bytes of the piece so far (a write block's packet)
  Bytes data_;              // a write block's data so far
  size_t data_size_ = 0;    // how many data bytes the write block has
  ModemPacket packet_;
  bool swallow_lf_ = false; // the last line ended in CR: an LF right after it belongs to it
};

}  // namespace vzsim
