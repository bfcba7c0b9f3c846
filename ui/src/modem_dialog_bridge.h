#pragma once
// How the modem link's thread reaches the dialog: its reports and log lines are handed to
// the dialog's thread through the modem runner.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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
  // The bar moves before the link goes on, as a control set from another thread is set by
  // the time the call returns; so a fast loop of writes leaves the handset time to keep up.
  void Progress(modem::ModemPhase phase, unsigned done, unsigned total) override {
    Applied([=](MainDialogController& d) { d.ShowModemProgress(phase, done, total); });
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
  // As On, and waits until the dialog has made the call, the link is stopped, or a second
  // has passed (a dialog busy elsewhere does not hold the handset up for long).
  void Applied(std::function<void(MainDialogController&)> call) {
    struct Done {
      std::mutex lock;
      std::condition_variable wake;
      bool done = false;
    };
    auto done = std::make_shared<Done>();
    On([call = std::move(call), done](MainDialogController& d) {
      call(d);
      std::lock_guard guard(done->lock);
      done->done = true;
      done->wake.notify_all();
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::unique_lock guard(done->lock);
    while (!done->done && !d_.m_modemLink->Stopped() && std::chrono::steady_clock::now() < until) {
      done->wake.wait_for(guard, std::chrono::milliseconds(20));
    }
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
      if (worker) worker.Send(msg::LogText{text, colour});
    });
  }

 private:
  MainDialogController& d_;
};

}  // namespace ui
