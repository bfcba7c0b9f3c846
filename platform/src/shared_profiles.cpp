/*
 * Keeps one Profile per application title alive only while some caller holds it. The map holds
 * weak pointers, so a store ends with its last holder and the next call makes a new one.
 */
#include "shared_profiles.h"

#include <map>
#include <mutex>

namespace platform {

std::shared_ptr<Profile> SharedProfile(const std::string& applicationTitle,
                                       const std::function<std::shared_ptr<Profile>()>& make) {
  static std::mutex openMutex;
  static std::map<std::string, std::weak_ptr<Profile>> open;
  {
    std::lock_guard lock(openMutex);
    // operator[] inserts an empty weak_ptr for a new title, and its lock() yields null.
    if (auto existing = open[applicationTitle].lock()) return existing;
  }
  std::shared_ptr<Profile> profile = make();
  std::lock_guard lock(openMutex);
  if (auto raced = open[applicationTitle].lock()) return raced;  // another thread was quicker: one store
  open[applicationTitle] = profile;
  return profile;
}

}  // namespace platform
