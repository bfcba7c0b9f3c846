#pragma once
// The modem-mode path's percentage display: which position the progress bar moves to and
// which status text goes with it.
#include <optional>
#include <string>

namespace modem {

enum class ModemPhase { None = 0, Erasing = 1, Programming = 2 };

struct ModemProgressUpdate {
  std::optional<int> position;       // nothing: the bar stays
  std::optional<std::string> status; // nothing: the status line stays
};

// `done` of `total` in `phase`, with the bar at `currentPosition`.
ModemProgressUpdate ShowModemProgress(unsigned done, unsigned total, ModemPhase phase, int currentPosition);

}  // namespace modem
