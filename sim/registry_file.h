// The .reg file (Windows Registry Editor 5.00 text) that lists simulated handsets the way
// the system registry lists a real one: a serial-device map value, an instance of the
// handset's FTDI driver service, and the instance's port name; or, for a handset in modem
// mode, a key of the modem device class with its description and port. Several simulated
// handsets may share one file; every change is made under a lock and published by rename.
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

struct ModemRegistryEntry {
  std::string port_name;    // "AttachedTo": the absolute link path
  std::string description;  // "DriverDesc"
  int index = -1;           // the key ...\00NN it was given
};

// Adds `entry` as the modem class key with the lowest index 0..99 that the file does not
// hold yet, and sets entry.index (replace = true: the file lists only this entry afterwards).
bool registry_add_modem(const std::string& path, ModemRegistryEntry& entry, bool replace, std::string& error);
// Removes the key of `entry` while it still names its port; the file is deleted when it
// lists no handset any more.
bool registry_remove_modem(const std::string& path, const ModemRegistryEntry& entry, std::string& error);

}  // namespace vzsim
