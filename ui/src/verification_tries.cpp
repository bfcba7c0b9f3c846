#include "verification_tries.h"

#include <chrono>

#include "platform/format.h"
#include "res/text_table.h"
#include "verification_text.h"

namespace ui {
namespace {

using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// The handset begins its reboot once the upgrade has closed the port: the first look comes a
// little later, so that the handset on its way down is not taken for the one that came back.
constexpr std::uint32_t kFirstLookMs = 1000;
// After a try that found no answer (each try makes the worker's own connection attempts).
constexpr std::uint32_t kRetryPauseMs = 1000;

// The check's worker writes its lines to the log window but never shows or hides it: that
// stays the upgrade worker's.
class LinesOnly : public LogWindow {
 public:
  explicit LinesOnly(std::shared_ptr<LogWindow> target) : target_(std::move(target)) {}
  void AddLogLine(const std::string& text, platform::COLORREF colour, int kind) override {
    target_->AddLogLine(text, colour, kind);
  }
  void ShowLogWindow(bool) override {}

 private:
  std::shared_ptr<LogWindow> target_;
};

}  // namespace

VerificationTries::VerificationTries(platform::MessageLoop& loop, const HandsetVerification::Services& services,
                                     VerificationRequest request)
    : loop_(loop),
      services_(services),
      request_(std::move(request)),
      window_(loop, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }) {
  result_.port = request_.port;
  result_.upgradedSerial = request_.upgradedSerial;
  result_.expected = request_.expected;
}

void VerificationTries::Begin(std::unique_ptr<CUpgradeProc>& proc) {
  if (request_.port.empty()) {
    End(VerificationOutcome::NotChecked, "the port of the upgraded handset is not known");
    return;
  }
  Log(platform::StrFormat("Verify: waiting for the handset on %s to come back with the new firmware (at most %u s)\n",
                          request_.port.c_str(), HandsetVerification::kComeBackMs / 1000),
      platform::kColourError);
  window_.SetTimer(kDeadline, HandsetVerification::kComeBackMs);
  proc = std::make_unique<CUpgradeProc>(WorkerServices{window_.Handle(),
                                                       std::make_shared<LinesOnly>(services_.logWindow),
                                                       services_.profile, services_.registry, reports_,
                                                       services_.transfer});
  proc_ = proc.get();
  proc_->Start();
}

LRESULT VerificationTries::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case msg::WM_USER_WORKER_READY: OnWorkerReady(); return 0;
    case msg::WM_USER_RUN_PORT_SETUP: {
      msg::PortChoice& choice = *msg::RunPortSetup::Decode(wParam, lParam).choice;
      choice.portName = request_.port;
      choice.baudRate = 115200;  // each connection attempt alternates 115200 and 460800
      return 1;
    }
    case msg::WM_USER_ASK_YESNO: return msg::kIdNo;  // the versions have been read by then
    case msg::WM_USER_ATTEMPT_END: OnTryEnded(msg::AttemptEnd::Decode(wParam, lParam)); return 0;
    case platform::kWmTimer:
      if (wParam == kNextTry) BeginTry();
      if (wParam == kDeadline) End(VerificationOutcome::NotBack);
      return 0;
    case platform::kWmClose: End(VerificationOutcome::NotChecked, "the check was stopped"); return 0;
    default: return 0;  // no boxes, no buttons, no progress: the dialog's are the upgrade's
  }
}

void VerificationTries::OnWorkerReady() {
  worker_ = proc_->WorkerWindow();
  worker_.Send(msg::FilePath{request_.firmware});
  window_.SetTimer(kNextTry, kFirstLookMs);
}

void VerificationTries::BeginTry() {
  if (ended_) return;
  worker_.Post(msg::WM_USER_PORT_SETUP);
  worker_.Post(msg::StartUpgrade{false, false, false, true});
}

void VerificationTries::OnTryEnded(const msg::AttemptEnd& end) {
  if (ended_) return;
  const std::optional<AttemptReport> report = reports_->Take();
  if (report && report->attempt == end.attempt && report->handsetAnswered && report->decision) {
    Judge(*report);
    return;
  }
  // A try that could not even begin (the firmware file is not readable any more) is not a
  // handset still away.
  if (end.text != res::TextId::None && end.text != res::TextId::ConnectionFailed) {
    End(VerificationOutcome::NotChecked, res::LoadText(end.text));
    return;
  }
  window_.SetTimer(kNextTry, kRetryPauseMs);
}

void VerificationTries::Judge(const AttemptReport& report) {
  result_.handsetAnswered = true;
  result_.serial = services_.registry->UsbSerialNumber(request_.port);
  result_.read = report.handset;
  result_.emergency = report.emergency;
  result_.expected = report.image;
  const UpgradeDecision& decision = *report.decision;
  const auto compare = [this](const char* what, bool same) {
    result_.compared.emplace_back(what);
    if (!same) result_.differing.emplace_back(what);
  };
  compare("mmi", decision.mmi == MmiComparison::Same);
  compare("stack", decision.stack == MmiComparison::Same);
  if (request_.nvRebuilt) compare("nv", !report.handset.nv.empty() && report.handset.nv == report.image.nv);
  if (!result_.upgradedSerial.empty() && !result_.serial.empty() && result_.serial != result_.upgradedSerial) {
    End(VerificationOutcome::AnotherDevice);
  } else {
    End(result_.differing.empty() ? VerificationOutcome::Confirmed : VerificationOutcome::OtherVersions);
  }
}

void VerificationTries::End(VerificationOutcome outcome, const std::string& why) {
  if (ended_) return;
  ended_ = true;
  window_.KillTimer(kNextTry);
  window_.KillTimer(kDeadline);
  result_.outcome = outcome;
  result_.waitedMs = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(platform::Clock::Now() - started_).count());
  result_.text = VerificationText(result_, why);
  Log("Verify: " + result_.text + "\n", result_.Passed() ? platform::kColourBlack : platform::kColourError);
  loop_.Quit();
}

void VerificationTries::Log(const std::string& text, platform::COLORREF colour) {
  services_.logWindow->AddLogLine(text, colour, platform::LOG_PLAIN);
}

}  // namespace ui
