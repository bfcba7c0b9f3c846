#pragma once
// Our texts of the check after an upgrade: the line under the progress bar, the log's line
// and the terminal's.
#include <string>

#include "ui/handset_verification.h"

namespace ui {

// What the check found; `why` says why a check could not ask the handset.
std::string VerificationText(const VerificationResult& result, const std::string& why);

// The line while the check waits for the handset.
std::string VerificationWaitingText();

}  // namespace ui
