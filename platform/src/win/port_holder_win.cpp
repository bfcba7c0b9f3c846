#include "platform/port_holder.h"

namespace platform {

// Windows keeps no table of who holds a comm port that an unprivileged program may read: a
// port in use is only an access denied.
std::optional<PortHolder> FindPortHolder(const std::string&, const std::string&) { return std::nullopt; }

}  // namespace platform
