#pragma once
// Reads a terminal's settings with termios2, from either side of a pseudo-terminal, so that
// exact speeds come back as numbers. Flag values are those of <termios.h>.
#include <cstdint>

namespace vztest {

struct LineReadBack {
  std::uint32_t inputSpeed = 0;
  std::uint32_t outputSpeed = 0;
  std::uint32_t cflag = 0;
  std::uint32_t iflag = 0;
  std::uint32_t lflag = 0;
};

bool ReadLineSettings(int fd, LineReadBack& out);

}  // namespace vztest
