#pragma once
// Ports another program holds: a run never talks into another program's upgrade. With
// --port the run is refused before the engine starts; after a failed run, each port that was
// refused because another program held it is named with its holder.
#include <string>

namespace cli {

// When another program holds the port `portName` (none when empty): one line on standard
// error naming the port and its holder, the same words (without the program's name) in
// `shownText`, and true: the run ends with station::kExitFailed, nothing sent.
bool RefuseHeldPort(const std::string& portName, std::string& shownText);

// "vzmini-cli: ttyUSB0 is in use by another program (vzmini-cli, process 1234)" on standard
// error for every port refused during the run because another program held it.
void PrintHeldPorts();

}  // namespace cli
