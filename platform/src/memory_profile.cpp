/*
 * Keeps profile entries in memory only, with strings and ints in separate maps keyed by section
 * and entry, and every access under one mutex. A string written under a name is not seen by GetInt
 * for that name, nor the reverse. Each write returns true.
 */
#include "platform/profile.h"

namespace platform {

std::string MemoryProfile::GetString(const std::string& section, const std::string& entry, const std::string& fallback) {
  std::lock_guard lock(mutex_);
  auto it = strings_.find({section, entry});
  return it == strings_.end() ? fallback : it->second;
}

int MemoryProfile::GetInt(const std::string& section, const std::string& entry, int fallback) {
  std::lock_guard lock(mutex_);
  auto it = ints_.find({section, entry});
  return it == ints_.end() ? fallback : it->second;
}

bool MemoryProfile::WriteString(const std::string& section, const std::string& entry, const std::string& value) {
  std::lock_guard lock(mutex_);
  strings_[{section, entry}] = value;
  return true;
}

bool MemoryProfile::WriteInt(const std::string& section, const std::string& entry, int value) {
  std::lock_guard lock(mutex_);
  ints_[{section, entry}] = value;
  return true;
}

}  // namespace platform
