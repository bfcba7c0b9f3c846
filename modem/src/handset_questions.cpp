#include "modem/handset_questions.h"

#include "modem/modem_waits.h"

namespace modem {

namespace {
// Ended with a line feed here (the probe ends it with a carriage return).
constexpr char kExtendedCommandsOn[] = "AT+CEXT=1\n";
}  // namespace

VersionAnswer ReadVersionAnswer(ModemLink& link) {
  VersionAnswer answer{};
  link.OpenModem();
  link.WriteModem(kExtendedCommandsOn);
  link.ReadModem(answer, kAnswerWaitMs);
  link.Pause(kVersionQuestionStepMs);
  link.WriteModem("AT+SYSVer\r");
  answer.fill(0);
  link.ReadModem(answer, kAnswerWaitMs);
  link.CloseModem();
  return answer;
}

void AnnounceStart(ModemLink& link) {
  std::array<std::uint8_t, 64> answer{};
  link.OpenModem();
  link.WriteModem(kExtendedCommandsOn);
  link.ReadModem(answer, kAnswerWaitMs);
  link.CloseModem();
}

}  // namespace modem
