#pragma once
// The progress bar's range for a phase the worker announces with WM_USER_PROG_SETUP.
#include <cstdint>

namespace ui {

struct ProgressRange {
  int lower = 0;
  int upper = 0;
  bool wide = false;  // needs the 32-bit range
  bool operator==(const ProgressRange&) const = default;
};

// Port search (CHECK_COM_PORT_PART): six probe steps per candidate, 0 to 6 x steps - 1 as a
// 16-bit range (so the upper end wraps modulo 65536). Any other phase: 0 to steps, in the
// 32-bit form only when steps does not fit a signed 16-bit value.
ProgressRange ComputeProgressRange(std::uintptr_t steps, std::intptr_t phase);

}  // namespace ui
