// The .reg file (Windows Registry Editor 5.00 text) that lists simulated handsets the way
// the system registry lists a real one: a serial-device map value, an instance of the
// handset's FTDI driver service, and the instance's port name. Several simulated handsets
// may share one file; every change is made under a lock and published by rename.
#pragma once

#include <string>

namespace vzsim {

struct RegistryEntry {
  std::string port_name;   // as the product opens it: the absolute link path
  std::string usb_serial;  // distinguishes the FTDI device instance
};

// Adds `entry` to `path` (replace = true: the file lists only this entry afterwards).
bool registry_add(const std::string& path, const RegistryEntry& entry, bool replace, std::string& error);
// Removes `entry` from `path`; the file is deleted when it lists no handset any more.
bool registry_remove(const std::string& path, const RegistryEntry& entry, std::string& error);

}  // namespace vzsim
