/*
 * Reads the slave program's line speed through the master with TCGETS2.
 */
#include "pty_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vzsim {

unsigned read_line_speed(int master_fd) {
  struct termios2 tio {};
  if (ioctl(master_fd, TCGETS2, &tio) != 0) return 0;
  return tio.c_ospeed;
}

}  // namespace vzsim
