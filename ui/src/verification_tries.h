#pragma once
// The check after an upgrade, on its own thread: a message window that is the owner of a
// worker of its own (its upgrade thread made here), and the tries that worker makes until the
// handset answers or the time is up. Each try is what vzmini-cli --info does on a port chosen
// by hand: the port setup answered with the upgraded handset's port, then a start that stops
// at the rules' decision. Whatever else the worker asks of its dialog is answered without a
// window: no box, the same-version question "No".
#include <memory>
#include <string>

#include "engine/attempt_report.h"
#include "engine/upgrade_proc.h"
#include "platform/clock.h"
#include "platform/message_window.h"
#include "res/messages.h"
#include "ui/handset_verification.h"

namespace ui {

struct VerificationRequest {
  std::string firmware;
  std::string port;
  std::string upgradedSerial;  // the port's USB serial number at the completion
  bool nvRebuilt = false;  // the upgrade rebuilt the NV storage: its version is compared too
  VersionTexts expected;   // the image's versions as the upgrade read them
};

class VerificationTries {
 public:
  VerificationTries(platform::MessageLoop& loop, const HandsetVerification::Services& services,
                    VerificationRequest request);
  platform::WindowHandle Handle() const { return window_.Handle(); }
  // Makes and starts the worker's thread in `proc`, which the caller keeps beyond the loop.
  void Begin(std::unique_ptr<CUpgradeProc>& proc);
  // Once the loop has ended.
  const VerificationResult& Result() const { return result_; }

 private:
  enum Timer : platform::UINT { kNextTry = 1, kDeadline = 2 };

  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  void OnWorkerReady();
  void BeginTry();
  void OnTryEnded(const msg::AttemptEnd& end);
  void Judge(const AttemptReport& report);
  void End(VerificationOutcome outcome, const std::string& why = {});
  void Log(const std::string& text, platform::COLORREF colour);

  platform::MessageLoop& loop_;
  HandsetVerification::Services services_;
  VerificationRequest request_;
  std::shared_ptr<AttemptReportBox> reports_ = std::make_shared<AttemptReportBox>();
  CUpgradeProc* proc_ = nullptr;
  platform::WindowHandle worker_;
  platform::Clock::TimePoint started_ = platform::Clock::Now();
  bool ended_ = false;
  VerificationResult result_;
  platform::MessageWindow window_;
};

}  // namespace ui
