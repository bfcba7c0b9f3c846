#pragma once
// One settings store per application title in a process: every opener gets the same store
// while any of them holds it, so that a write by one is read by the others.
#include <functional>
#include <memory>
#include <string>

#include "platform/profile.h"

namespace platform {

// The store open for `applicationTitle`, or the one `make` makes. `make` runs without the
// lock held (wxWidgets takes locks of its own while it starts up); when another thread made
// one meanwhile, that one is kept and returned.
std::shared_ptr<Profile> SharedProfile(const std::string& applicationTitle,
                                       const std::function<std::shared_ptr<Profile>()>& make);

}  // namespace platform
