#pragma once
// The system's devices on Windows: its own registry.
#include "platform/registry_provider.h"

namespace platform {

// The running system's registry: the places the upgrader reads, copied at each snapshot.
class SystemRegistryProvider : public RegistryProvider {
 public:
  RegistryView Snapshot(LogSink& log) const override;
};

}  // namespace platform
