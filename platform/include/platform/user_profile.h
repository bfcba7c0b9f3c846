#pragma once
// The settings store that persists per user: a file under the user's configuration folder
// ($XDG_CONFIG_HOME or ~/.config, then "QOVA/<application title>.ini"). One instance per
// process: every access goes through one lock, since two writers on one file lose entries.
#include <memory>
#include <string>

#include "platform/profile.h"

namespace platform {

// The process's one store of `applicationTitle` under vendor "QOVA" (its folder is created
// when needed); every call for the same title returns the same store. `error` receives a
// reason when the folder cannot be made; the store then works in memory for this run.
std::shared_ptr<Profile> OpenUserProfile(const std::string& applicationTitle, std::string* error = nullptr);

}  // namespace platform
