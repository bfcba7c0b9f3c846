/*
 * Builds the port and baud lists with the presets' positions, and reads a chosen baud text back as
 * a number.
 */
#include "ui/port_setup.h"

#include <cstdlib>

#include "platform/serial_device.h"

namespace ui {
namespace {

// Returns the last entry equal to preset, or 0 when none is, so an empty list also gives 0.
std::size_t LastEqualOrFirst(const std::vector<std::string>& entries, const std::string& preset) {
  std::size_t selection = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == preset) selection = i;
  }
  return selection;
}

}  // namespace

PortSetupLists MakePortSetupLists(const std::vector<std::string>& ports, const std::string& presetPort,
                                  const std::string& presetBaud) {
  PortSetupLists lists;
  lists.ports = ports;
  // The preset is turned by SerialLogName before the comparison.
  lists.portSelection = LastEqualOrFirst(ports, platform::SerialLogName(presetPort));
  lists.bauds = kPortSetupBauds;
  lists.baudSelection = LastEqualOrFirst(lists.bauds, presetBaud);
  return lists;
}

msg::PortChoice PortChoiceFromTexts(const std::string& portText, const std::string& baudText) {
  // The baud text is read as a decimal number, 0 when it holds none.
  return {portText, static_cast<int>(std::strtol(baudText.c_str(), nullptr, 10))};
}

}  // namespace ui
