/*
 * A port-check phase spans six ticks per step, e.g. 100 steps give 0 to 599; otherwise one per
 * step, wide past 32767.
 */
#include "ui/progress_range.h"

#include "res/messages.h"

namespace ui {

ProgressRange ComputeProgressRange(std::uintptr_t steps, std::intptr_t phase) {
  if (phase == msg::CHECK_COM_PORT_PART) {
    const std::uint64_t last = static_cast<std::uint64_t>(steps) * 6u - 1u;
    return {0, static_cast<int>(last & 0xFFFFu), false};
  }
  const bool wide = steps > 32767u;
  return {0, static_cast<int>(steps), wide};
}

}  // namespace ui
