// Timer expiries and the serial port's events, dispatched to the parts of the upgrade.
#include "engine/upgrade_worker.h"

using platform::LPARAM;
using platform::UINT;
using platform::WPARAM;

// Each handler kills its own timer before acting, so every arming fires at most once. The setup,
// write and finish response timers share one path: the transfer resends.
void CUpgradeWorker::OnTimer(UINT id) {
  switch (id) {
    case timer::IDT_CONNECT_RESPONSE: OnConnectResponseTimer(); break;
    case timer::IDT_SETUP_RESPONSE:
    case timer::IDT_WRITE_RESPONSE:
    case timer::IDT_FINISH_RESPONSE:
      KillTimerLogged(id);
      m_transfer.Retransmit();
      break;
    case timer::IDT_BOOT_LOADER_TIMER_TEMP: OnBootLoaderTimer(); break;
    case timer::IDT_PORT_SEARCH: OnPortSearchTimer(); break;
    case timer::IDT_WAIT_COM_RESTORE:
      KillTimerLogged(timer::IDT_WAIT_COM_RESTORE);
      // On a fixed port every expiry counts one more connect retry. ConnectHandset gives up at the
      // tenth, and on a user port it switches to 460800 on odd retries.
      if (m_bPortFixed) {
        ++m_nConnectRetry;
        ConnectHandset();
      } else if (m_bStartRequested) {
        com_port_test(SearchVariant::Start);
      } else if (!m_bNvRebuild) {
        com_port_test(SearchVariant::DeviceCheck);
      }
      break;
    case timer::IDT_WAIT_NVREBUILD_OK: OnNvRebuildTimer(); break;
    case timer::IDT_WORKER_PAUSE: OnPauseEnd(); break;
    default: break;
  }
}

void CUpgradeWorker::OnPortNotify(WPARAM code, LPARAM value) {
  switch (code) {
    case msg::WM_PORT_RX_DATA: PumpReceivedData(); break;
    case msg::WM_PORT_DSR_CHANGE:
      // Inside the download switch a DSR drop is not taken as cable removal; there a comm error of
      // 5 is taken as the handset's reset instead.
      if (value == 0 && !InDownloadSwitch(m_nAtState)) OnCableRemoved();
      break;
    case msg::WM_PORT_COMM_ERROR:
      if (value == 5 && InDownloadSwitch(m_nAtState)) OnHandsetReset();
      break;
    case msg::WM_PORT_OPEN_CONTROL: OnPortOpenResult(value); break;
    default: break;
  }
}

void CUpgradeWorker::PumpReceivedData() {
  // At most 20 lines or frames are read per notification, and reading stops at the first empty
  // read. Frames that arrive outside binary mode are read and dropped.
  for (int item = 0; item < 20; ++item) {
    if (m_com.ReceiveMode() == CCom::kLineMode) {
      const int length = m_com.ReadLine(m_rxBuffer->data());
      if (length <= 0) return;
      OnAtLine(std::string(reinterpret_cast<const char*>(m_rxBuffer->data()), static_cast<std::size_t>(length)));
    } else {
      const int length = m_com.ReadFrame(m_rxBuffer->data());
      if (length <= 0) return;
      if (m_bBinaryMode) m_transfer.OnDownloadReply(m_rxBuffer->data(), length);
    }
  }
}
