#pragma once
// How the modem link's thread reaches the dialog: its reports and log lines are handed to
// the dialog's thread through the modem runner.
#include <functional>
#include <string>

#include "ui/main_dialog_controller.h"

namespace ui {

// The link's and the path's reports, handed to the dialog's thread.
class MainDialogController::ModemEvents : public modem::ModemPathEvents {
 public:
  explicit ModemEvents(MainDialogController& dialog) : d_(dialog) {}
  void SearchPosition(int index) override {
    On([index](MainDialogController& d) { d.m_view.SetProgressPos(index); });
  }
  void Progress(modem::ModemPhase phase, unsigned done, unsigned total) override {
    On([=](MainDialogController& d) { d.ShowModemProgress(phase, done, total); });
  }
  void EnableStartOpen(bool enable) override {
    On([enable](MainDialogController& d) {
      d.m_view.EnableControl(Control::Start, enable);
      d.m_view.EnableControl(Control::Open, enable);
    });
  }
  void UpdateControls() override { d_.m_window.Post(WM_USER_UPDATE_CONTROLS); }
  void SetStatusText(const std::string& text) override {
    On([text](MainDialogController& d) { d.m_view.SetStatusText(text); });
  }
  void SetProgressColour(std::uint32_t colour) override {
    On([colour](MainDialogController& d) { d.m_view.SetProgressColour(colour); });
  }
  void ShowStart() override {
    On([](MainDialogController& d) { d.m_view.ShowControl(Control::Start, true); });
  }

 private:
  void On(std::function<void(MainDialogController&)> call) {
    MainDialogController& d = d_;
    d.m_modemRunner->ToDialog([&d, call = std::move(call)] { call(d); });
  }
  MainDialogController& d_;
};

// The link's log lines join the worker's log (window, file) in their order.
class MainDialogController::ModemLog : public platform::LogSink {
 public:
  explicit ModemLog(MainDialogController& dialog) : d_(dialog) {}
  void Log(const std::string& text, platform::COLORREF colour, int) override {
    MainDialogController& d = d_;
    d.m_modemRunner->ToDialog([&d, text, colour] {
      const platform::WindowHandle worker = d.m_worker.Window();
      if (worker) worker.Send(msg::WM_USER_LOG_TEXT, reinterpret_cast<platform::WPARAM>(&text), colour);
    });
  }

 private:
  MainDialogController& d_;
};

}  // namespace ui
