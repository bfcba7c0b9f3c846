// Log lines and the worker's timers, each arming and killing logged by name.
#include <string>

#include "engine/upgrade_worker.h"
#include "platform/format.h"

using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

void CUpgradeWorker::Log(const std::string& text, platform::COLORREF colour, int kind) {
  UINT message = 0;
  switch (kind) {
    case platform::LOG_TX: message = msg::WM_USER_LOG_TX; break;
    case platform::LOG_RX: message = msg::WM_USER_LOG_RX; break;
    case platform::LOG_PLAIN: message = msg::WM_USER_LOG_TEXT; break;
    default: return;
  }
  if (m_window.Send(message, reinterpret_cast<WPARAM>(&text), static_cast<LPARAM>(colour)) == 0) {
    static constexpr char kSendFailed[] = "SendMessage fail";
    m_pOwnerDlg.Post(msg::ShowErrorBox{kSendFailed});
  }
}

LRESULT CUpgradeWorker::OnLogLine(WPARAM text, LPARAM colour, int kind) {
  m_services.logWindow->AddLogLine(*reinterpret_cast<const std::string*>(text), static_cast<platform::COLORREF>(colour),
                                   kind);
  return 1;
}

void CUpgradeWorker::SetTimerLogged(UINT id, std::uint32_t periodMs) {
  Log(platform::StrFormat("%s timer set\n", timer::Name(id)), platform::kColourTimer, platform::LOG_PLAIN);
  m_window.SetTimer(id, periodMs);
}

void CUpgradeWorker::KillTimerLogged(UINT id) {
  Log(platform::StrFormat("%s timer kill\n", timer::Name(id)), platform::kColourTimer, platform::LOG_PLAIN);
  m_window.KillTimer(id);
}
