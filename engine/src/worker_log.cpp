// Log lines and the worker's timers, each arming and killing logged by name.
#include <string>

#include "engine/upgrade_worker.h"
#include "platform/format.h"

using platform::LRESULT;
using platform::UINT;

// The line is sent to the worker's own window, so OnLogLine appends it through the dispatcher on
// this thread, one dispatch level deeper. Unknown kinds are dropped. A zero result posts an error
// box to the owner dialog.
void CUpgradeWorker::Log(const std::string& text, platform::COLORREF colour, int kind) {
  const platform::WindowHandle self = m_window.Handle();
  LRESULT appended = 0;
  switch (kind) {
    case platform::LOG_TX: appended = self.Send(msg::LogTx{text, colour}); break;
    case platform::LOG_RX: appended = self.Send(msg::LogRx{text, colour}); break;
    case platform::LOG_PLAIN: appended = self.Send(msg::LogText{text, colour}); break;
    default: return;
  }
  if (appended == 0) {
    static constexpr char kSendFailed[] = "SendMessage fail";
    m_pOwnerDlg.Post(msg::ShowErrorBox{kSendFailed});
  }
}

LRESULT CUpgradeWorker::OnLogLine(const std::string& text, platform::COLORREF colour, int kind) {
  m_services.logWindow->AddLogLine(text, colour, kind);
  return 1;
}

// Both timer helpers log by name before acting, so every arm and every kill shows in the log, even
// a kill of a timer that was never set.
void CUpgradeWorker::SetTimerLogged(UINT id, std::uint32_t periodMs) {
  Log(platform::StrFormat("%s timer set\n", timer::Name(id)), platform::kColourTimer, platform::LOG_PLAIN);
  m_window.SetTimer(id, periodMs);
}

void CUpgradeWorker::KillTimerLogged(UINT id) {
  Log(platform::StrFormat("%s timer kill\n", timer::Name(id)), platform::kColourTimer, platform::LOG_PLAIN);
  m_window.KillTimer(id);
}
