#pragma once
// The modem-mode upgrade after START: the handset's mode, the switch into its loader, the
// boot check, erase, program and the closing commands, in the order the handset needs them.
// Runs on its own thread; everything for the dialog goes through ModemPathEvents.
#include <cstdint>
#include <string>

#include "modem/modem_link.h"
#include "res/text_id.h"

namespace modem {

inline constexpr std::uint32_t kCompletedBarColour = 0xC56A32;  // RGB(50, 106, 197) as 0x00BBGGRR

// Everything for the dialog; called on the path's thread.
class ModemPathEvents : public ModemLinkEvents {
 public:
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetProgressColour(std::uint32_t colour) = 0;  // 0x00BBGGRR
  virtual void ShowStart() = 0;
};

// What the preparation found for the path; handed to it as a value.
struct ModemPlan {
  std::uint16_t lastSector = 0;  // the sector holding the offset equal to the image's size
  NvText nvText{};               // what the handset's NV answer must hold
  bool eraseBoot = false;        // the version rules found the boot texts differ
};

enum class ModemPathOutcome { Completed, Failed, Stopped };

struct ModemPathEnd {
  ModemPathOutcome outcome = ModemPathOutcome::Completed;
  res::TextId text = res::TextId::None;  // the failure's text
  bool box = false;                      // the text is shown in a box (else on the status line)
  std::string why;                       // for the log
};

// `imagePath` is the old binary that passed the preparation; it is read again for each step
// that needs it.
ModemPathEnd RunModemPath(ModemLink& link, const std::string& imagePath, const ModemPlan& plan, ModemPathEvents& events);

}  // namespace modem
