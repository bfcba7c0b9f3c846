// Reads the line speed that the program on the slave side set, through the master.
// Kept apart because <asm/termbits.h> conflicts with <termios.h>.
#pragma once

namespace vzsim {

// The output speed in bits per second as a number (TCGETS2), 0 when it cannot be read.
unsigned read_line_speed(int master_fd);

}  // namespace vzsim
