/*
 * Turns a verification result into a log word and a readable sentence, and gives the waiting text.
 * Versions and serial numbers from the handset pass through Printable so their control bytes show
 * escaped.
 */
#include "verification_text.h"

#include "ui/printable_text.h"

namespace ui {
namespace {

// "MMI VZM_v2.15_..., stack VZ_SAT_..., NV 1.10" for the versions named in `which`.
std::string Versions(const VersionTexts& v, const std::vector<std::string>& which) {
  std::string text;
  for (const std::string& what : which) {
    // Any name other than mmi or stack is taken as NV.
    const std::string& version = what == "mmi" ? v.mmi : what == "stack" ? v.stack : v.nv;
    if (!text.empty()) text += ", ";
    // An empty version reads (none); e.g. which = {mmi, nv} with an empty nv ends in NV (none).
    text += (what == "mmi" ? "MMI " : what == "stack" ? "stack " : "NV ") +
            (version.empty() ? std::string("(none)") : Printable(version));
  }
  return text;
}

}  // namespace

// NotChecked, and any value outside the listed ones, map to not_checked.
const char* VerificationWord(VerificationOutcome outcome) {
  switch (outcome) {
    case VerificationOutcome::Confirmed: return "confirmed";
    case VerificationOutcome::OtherVersions: return "other_versions";
    case VerificationOutcome::AnotherDevice: return "another_device";
    case VerificationOutcome::NotBack: return "not_back";
    case VerificationOutcome::NotChecked: break;
  }
  return "not_checked";
}

std::string VerificationText(const VerificationResult& r, const std::string& why) {
  switch (r.outcome) {
    case VerificationOutcome::Confirmed: return "The handset runs the new firmware: " + Versions(r.read, r.compared);
    case VerificationOutcome::OtherVersions:
      // In EMERGENCY mode the handset's versions are not listed, only the image's differing ones.
      return "The handset came back without the new firmware: it runs " +
             (r.emergency ? std::string("in EMERGENCY mode") : Versions(r.read, r.differing)) + "; the image has " +
             Versions(r.expected, r.differing);
    case VerificationOutcome::AnotherDevice:
      return "Another device answered on " + Printable(r.port) + " after the upgrade: its USB serial number is " +
             Printable(r.serial) + ", the upgraded handset's was " + Printable(r.upgradedSerial) +
             "; the upgraded handset was not checked";
    case VerificationOutcome::NotBack:
      // Integer division gives whole seconds: a kComeBackMs of 90500 would read 90 s.
      return "The handset did not come back in its normal mode within " +
             std::to_string(HandsetVerification::kComeBackMs / 1000) + " s after the upgrade";
    case VerificationOutcome::NotChecked: break;
  }
  // why is used only for NotChecked and for outcomes outside the listed ones.
  return "The handset's versions were not checked after the upgrade: " + Printable(why);
}

std::string VerificationWaitingText() { return "Waiting for the handset to come back with the new firmware..."; }

}  // namespace ui
