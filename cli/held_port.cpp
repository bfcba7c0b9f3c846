/*
 * Asks the platform code which program holds a serial port and turns the answer into a line on
 * standard error, either for the one port before a run or for every held port after it.
 */
#include "held_port.h"

#include <cstdio>

#include "platform/port_holder.h"
#include "platform/serial_device.h"
#include "ui/printable_text.h"

namespace cli {

bool RefuseHeldPort(const std::string& portName, std::string& shownText) {
  // With no port named there is nothing to look up, so the run is not refused.
  if (portName.empty()) return false;
  const std::optional<platform::PortHolder> holder = platform::FindPortHolder(platform::SerialDevicePath(portName));
  if (!holder) return false;
  // shownText lacks the "vzmini-cli: " prefix that only the standard-error line carries.
  shownText = platform::PortInUseText(platform::SerialLogName(portName), holder) + "; nothing was sent to it";
  std::fprintf(stderr, "vzmini-cli: %s\n", ui::Printable(shownText).c_str());
  return true;
}

void PrintHeldPorts() {
  for (const platform::HeldPort& port : platform::HeldPorts()) {
    // The holder's name is whatever its user called the program.
    std::fprintf(stderr, "vzmini-cli: %s\n",
                 ui::Printable(platform::PortInUseText(platform::SerialLogName(port.path), port.holder)).c_str());
  }
}

}  // namespace cli
