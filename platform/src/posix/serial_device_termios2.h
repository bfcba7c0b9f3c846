#pragma once
// Line settings through termios2 (TCGETS2/TCSETS2 with BOTHER). <asm/termbits.h> clashes
// with <termios.h>, so this lives in a source file of its own; both return 0 or an errno.
#include <cstdint>

#include "platform/serial_device.h"

namespace platform::termios2 {

int ApplyLineSettings(int fd, const LineSettings& settings);
int ApplySpeed(int fd, std::uint32_t speed);

}  // namespace platform::termios2
