#include "serial_device_termios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace platform::termios2 {
namespace {

int Get(int fd, struct termios2& tio) { return ioctl(fd, TCGETS2, &tio) == 0 ? 0 : errno; }
int Set(int fd, const struct termios2& tio) { return ioctl(fd, TCSETS2, &tio) == 0 ? 0 : errno; }

// Output and input speed as numbers, so that the two never disagree.
int SetSpeedFields(struct termios2& tio, std::uint32_t speed) {
  if (speed == 0) return EINVAL;  // B0 would hang the line up
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = speed;
  tio.c_ospeed = speed;
  return 0;
}

int SetByteSize(struct termios2& tio, int byteSize) {
  tcflag_t size = 0;
  switch (byteSize) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return EINVAL;
  }
  tio.c_cflag = (tio.c_cflag & ~CSIZE) | size;
  return 0;
}

// Exact, case-sensitive names; any other text leaves parity and its checking as they are.
void SetParity(struct termios2& tio, const std::string& parity) {
  if (parity == "NONE") {
    tio.c_cflag &= ~(PARENB | PARODD);
    tio.c_iflag &= ~INPCK;
  } else if (parity == "EVEN") {
    tio.c_cflag = (tio.c_cflag & ~PARODD) | PARENB;
    tio.c_iflag |= INPCK;
  } else if (parity == "ODD") {
    tio.c_cflag |= PARENB | PARODD;
    tio.c_iflag |= INPCK;
  }
}

void SetStopBits(struct termios2& tio, int stopBits) {
  if (stopBits == 1) tio.c_cflag &= ~CSTOPB;
  if (stopBits == 2) tio.c_cflag |= CSTOPB;
}

// Raw bytes both ways, no XON/XOFF, modem status lines ignored for receiving, and reads
// that return at once with whatever is queued; RTS/CTS handshake where asked for.
void SetRawMode(struct termios2& tio, FlowControl flow) {
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag |= CREAD | CLOCAL;
  if (flow == FlowControl::RtsCts) {
    tio.c_cflag |= CRTSCTS;
  } else {
    tio.c_cflag &= ~CRTSCTS;
  }
  tio.c_cc[VSTART] = 0x11;
  tio.c_cc[VSTOP] = 0x13;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
}

}  // namespace

int ApplyLineSettings(int fd, const LineSettings& settings) {
  struct termios2 tio {};
  if (int err = Get(fd, tio)) return err;
  SetRawMode(tio, settings.flow);
  if (int err = SetSpeedFields(tio, settings.speed)) return err;
  if (int err = SetByteSize(tio, settings.byteSize)) return err;
  SetParity(tio, settings.parity);
  SetStopBits(tio, settings.stopBits);
  return Set(fd, tio);
}

int ApplySpeed(int fd, std::uint32_t speed) {
  struct termios2 tio {};
  if (int err = Get(fd, tio)) return err;
  if (int err = SetSpeedFields(tio, speed)) return err;
  return Set(fd, tio);
}

}  // namespace platform::termios2
