#pragma once
// Which .reg file stands in for the system's devices: --registry FILE, else the file named
// by VZ_REGISTRY_FILE, else none (the system's devices).
#include <string>

namespace cli {

struct RegistryChoice {
  std::string file;  // empty: the system's devices
  std::string error;  // set when the file named is not usable
};

RegistryChoice ChooseRegistryFile(const std::string& optionFile);

}  // namespace cli
