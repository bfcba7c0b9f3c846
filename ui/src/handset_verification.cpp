#include "ui/handset_verification.h"

#include "verification_text.h"
#include "verification_tries.h"

namespace ui {

// What the dialog's thread and the check's thread share, under the mutex.
struct VerificationRun {
  std::mutex mutex;
  platform::WindowHandle tries;  // where Stop goes, once the check's thread has made it
  bool stop = false;
  std::optional<VerificationResult> result;
};

namespace {

void RunCheck(const HandsetVerification::Services& services, VerificationRequest request,
              const std::shared_ptr<VerificationRun>& run, platform::WindowHandle done, platform::UINT message) {
  VerificationResult result;
  {
    // Declared before the loop, so destroyed after it: once the loop has ended, a send of the
    // worker still waiting for the check's window gets 0, and its thread can be joined.
    std::unique_ptr<CUpgradeProc> proc;
    platform::MessageLoop loop;
    VerificationTries tries(loop, services, std::move(request));
    {
      std::lock_guard lock(run->mutex);
      run->tries = tries.Handle();
      if (run->stop) run->tries.Post(platform::kWmClose);
    }
    tries.Begin(proc);
    loop.Run();
    result = tries.Result();
  }
  {
    std::lock_guard lock(run->mutex);
    run->tries = {};
    run->result = std::move(result);
  }
  done.Post(message);
}

}  // namespace

HandsetVerification::~HandsetVerification() {
  Stop();
  JoinThread();
}

void HandsetVerification::Start(const std::string& firmware, platform::WindowHandle done, platform::UINT message) {
  JoinThread();
  last_.reset();
  VerificationRequest request{firmware, {}, {}, false, {}};
  if (const std::optional<AttemptReport> upgrade = services_.upgradeReports->Peek()) {
    request.port = upgrade->port;
    // Before the handset's reboot can let another device take the port.
    if (!request.port.empty()) request.upgradedSerial = services_.registry->UsbSerialNumber(request.port);
    request.nvRebuilt = upgrade->decision && upgrade->decision->nvRebuild;
    request.expected = upgrade->image;
  }
  run_ = std::make_shared<VerificationRun>();
  thread_ = std::thread(RunCheck, services_, std::move(request), run_, done, message);
}

void HandsetVerification::Stop() {
  if (!run_) return;
  std::lock_guard lock(run_->mutex);
  run_->stop = true;
  run_->tries.Post(platform::kWmClose);
}

UpgradeCheck::Outcome HandsetVerification::Finish() {
  JoinThread();
  if (run_) {
    std::lock_guard lock(run_->mutex);
    last_ = std::move(run_->result);
  }
  run_.reset();
  if (!last_) return {false, "The handset's versions were not checked after the upgrade"};
  return {last_->Passed(), last_->text};
}

std::string HandsetVerification::WaitingText() const { return VerificationWaitingText(); }

void HandsetVerification::JoinThread() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace ui
