// Holds the product's output on the pseudo-terminal the way a busy USB device keeps the
// computer's writes waiting: the handset keeps a descriptor of its own on the slave and stops
// its output (tcflow TCOOFF, which the product's own line settings do not undo), letting
// it go only while it can take more.
#pragma once

#include <chrono>
#include <string>

namespace vzsim {

class SenderHold {
 public:
  SenderHold() = default;
  SenderHold(const SenderHold&) = delete;
  SenderHold& operator=(const SenderHold&) = delete;
  ~SenderHold() { release(); }

  // Opens the slave and stops its output. False (errno set) when it cannot.
  bool engage(const std::string& slave_path);
  // Lets the output go, or stops it again.
  void let_go() const;
  void stop() const;
  // Lets the output go for good and closes the descriptor.
  void release();
  // Drops what the handset said and nobody read (the product has closed the port).
  void flush_input() const;
  bool engaged() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vzsim
