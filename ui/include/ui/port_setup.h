#pragma once
// The port setup dialog's lists without widgets: the entries, which ones are selected at
// the start, and the choice that OK hands to the worker.
#include <cstddef>
#include <string>
#include <vector>

#include "res/messages.h"

namespace ui {

// The speeds the (hidden) baud list offers, in its order.
inline const std::vector<std::string> kPortSetupBauds{"115200", "460800"};

struct PortSetupLists {
  std::vector<std::string> ports;
  std::size_t portSelection = 0;  // meaningless while `ports` is empty
  std::vector<std::string> bauds;
  std::size_t baudSelection = 0;
};

// The lists for `ports` (as the serial ports are listed) and the preset texts. A preset
// port beginning with a backslash loses its first four characters (a device-namespace
// prefix "\\.\"); the selection is the last entry equal to the preset, else the first.
PortSetupLists MakePortSetupLists(const std::vector<std::string>& ports, const std::string& presetPort,
                                  const std::string& presetBaud);

// The worker's choice from the displayed texts of both lists at OK.
msg::PortChoice PortChoiceFromTexts(const std::string& portText, const std::string& baudText);

}  // namespace ui
