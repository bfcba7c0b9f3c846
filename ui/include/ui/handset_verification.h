#pragma once
// Ours: the proof after a completed upgrade that the handset runs the new firmware. The
// handset reboots into it; the check waits for it to come back in its normal mode on the port
// the upgrade used (reopened as the upgrade reopens a port after the handset's reset, at most
// kComeBackMs through the platform clock), asks its versions with the same AT dialogue as
// vzmini-cli --info (a worker of its own, stopping at the rules' decision: nothing is written
// to the handset and the upgrade is never repeated), closes the port and compares: MMI and
// stack always, NV after an NV rebuild, and the USB serial number the device view gives for
// the port, at the completion and once the handset has answered, where it gives one both times.
//
// The check runs on a thread of its own, with the worker's upgrade thread under it; it reaches
// the dialog only by the message posted at its end. Its lines go to the log window.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/attempt_report.h"
#include "engine/log_window.h"
#include "platform/message_window.h"
#include "platform/profile.h"
#include "platform/registry_provider.h"
#include "protocol/download_transfer.h"
#include "ui/upgrade_check.h"

namespace ui {

enum class VerificationOutcome {
  Confirmed,      // back, running the image's versions
  OtherVersions,  // back, with other versions
  AnotherDevice,  // a device with another USB serial number answered on the port
  NotBack,        // not back in its normal mode within kComeBackMs
  NotChecked,     // its versions could not be asked for (the text says why)
};

// "confirmed", "other_versions", "another_device", "not_back", "not_checked".
const char* VerificationWord(VerificationOutcome outcome);

struct VerificationResult {
  VerificationOutcome outcome = VerificationOutcome::NotChecked;
  std::string port;
  std::string upgradedSerial;  // the port's USB serial number at the completion; empty: unknown
  std::string serial;          // the same once the handset answered; empty: unknown or no answer
  bool handsetAnswered = false;  // `read` holds the handset's answers
  VersionTexts read;
  bool emergency = false;  // the handset came back in its EMERGENCY boot mode
  VersionTexts expected;   // the image's
  std::vector<std::string> compared;   // "mmi", "stack", and "nv" after an NV rebuild
  std::vector<std::string> differing;  // those of them that are not the image's
  std::uint64_t waitedMs = 0;          // from the completion to the answer (or the end)
  std::string text;                    // ours, for the user and the log

  bool Passed() const { return outcome == VerificationOutcome::Confirmed; }
};

class HandsetVerification : public UpgradeCheck {
 public:
  // How long the handset may take to come back after the upgrade.
  static constexpr std::uint32_t kComeBackMs = 60000;

  struct Services {
    std::shared_ptr<LogWindow> logWindow;                  // never null
    std::shared_ptr<platform::Profile> profile;            // never null
    std::shared_ptr<platform::RegistryProvider> registry;  // never null
    protocol::TransferOptions transfer;
    // Where the upgrade's worker leaves its attempts' reports: the port and the NV rebuild of
    // the completed upgrade are read from it (and left there). Never null.
    std::shared_ptr<AttemptReportBox> upgradeReports;
  };

  explicit HandsetVerification(Services services) : services_(std::move(services)) {}
  // Stops a check still running and waits for its thread.
  ~HandsetVerification() override;
  HandsetVerification(const HandsetVerification&) = delete;
  HandsetVerification& operator=(const HandsetVerification&) = delete;

  // UpgradeCheck, on the dialog's thread.
  void Start(const std::string& firmware, platform::WindowHandle done, platform::UINT message) override;
  void Stop() override;
  Outcome Finish() override;
  std::string WaitingText() const override;

  // The last check's result in full, once Finish has run.
  const std::optional<VerificationResult>& LastResult() const { return last_; }

 private:
  void JoinThread();

  Services services_;
  std::shared_ptr<struct VerificationRun> run_;  // what the check's thread shares with this one
  std::thread thread_;
  std::optional<VerificationResult> last_;
};

}  // namespace ui
