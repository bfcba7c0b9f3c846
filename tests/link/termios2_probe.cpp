/*
 * Reads back a terminal's exact input and output speeds and its control, input and local flags
 * through TCGETS2.
 */
#include "termios2_probe.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vztest {

bool ReadLineSettings(int fd, LineReadBack& out) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  out.inputSpeed = tio.c_ispeed;
  out.outputSpeed = tio.c_ospeed;
  out.cflag = tio.c_cflag;
  out.iflag = tio.c_iflag;
  out.lflag = tio.c_lflag;
  return true;
}

}  // namespace vztest
