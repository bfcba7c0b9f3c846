/*
 * Turns a done-of-total count into a whole percentage for the progress bar, plus a status line
 * made of the phase text and that percentage. When the bar already shows that percentage, nothing
 * changes, and a zero percentage moves the bar only at the start of programming.
 */
#include "modem/modem_progress.h"

#include "platform/format.h"
#include "res/fixed_texts.h"

namespace modem {
namespace {

const char* PhaseText(ModemPhase phase) {
  switch (phase) {
    case ModemPhase::Erasing: return res::text::kErasingText;
    case ModemPhase::Programming: return res::text::kProgrammingText;
    case ModemPhase::None: break;
  }
  return nullptr;
}

}  // namespace

ModemProgressUpdate ShowModemProgress(unsigned done, unsigned total, ModemPhase phase, int currentPosition) {
  ModemProgressUpdate update;
  // Truncates: 2 of 3 gives 66, and a total of 0 gives 0.
  const int percent = total == 0 ? 0 : static_cast<int>(static_cast<double>(done) / total * 100.0);
  const char* text = PhaseText(phase);
  if (percent != 0) {
    if (percent == currentPosition) return update;
    update.position = percent;
    if (text) update.status = platform::StrFormat("%s (%3d%s)", text, percent, "%");
    return update;
  }
  // Puts the bar back to 0 when programming begins while it still shows the erase's last position.
  if (phase == ModemPhase::Programming && currentPosition != 0) {
    update.position = 0;
    update.status = platform::StrFormat("%s (%3d%s)", text, 0, "%");
  }
  return update;
}

}  // namespace modem
