#pragma once
// The questions the dialog's steps put to the modem-mode handset before the path runs. Each
// opens the port, asks and closes it again; called on the link's thread.
#include <array>
#include <cstdint>

#include "modem/modem_link.h"
#include "modem/old_binary.h"

namespace modem {

using VersionAnswer = std::array<std::uint8_t, kVersionAnswerSize>;

// AT+CEXT=1 and then AT+SYSVer: the version answer as read (zero-filled past its end).
VersionAnswer ReadVersionAnswer(ModemLink& link);

// AT+CEXT=1, its answer read and dropped: START's word to the handset before it asks the
// user.
void AnnounceStart(ModemLink& link);

}  // namespace modem
