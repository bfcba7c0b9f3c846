/*
 * Builds the JSON object that describes a whole run: one member object per attempt, plus an
 * overall outcome, exit status and text chosen from the last attempt and the run's exit status.
 * AttemptJson assembles each attempt from its end, its optional verification and its optional
 * report, adding decision, transfer and duration members only when the report has them. VerdictOf
 * turns an upgrade decision into the verdict word shared with the event stream. JsonResult fixes
 * the order of the top-level members, and RunSummaryJson then extends them with the attempts.
 * PrintJson writes such an object as one flushed line on standard output.
 */
#include "station/run_result.h"

#include <algorithm>

#include "station/exit_codes.h"
#include "res/text_table.h"
#include "ui/printable_text.h"

namespace station {
namespace {

using res::TextId;

// Unknown, and any value outside the enum, give "unknown".
const char* MmiWord(MmiComparison mmi) {
  switch (mmi) {
    case MmiComparison::Newer: return "newer";
    case MmiComparison::Same: return "same";
    case MmiComparison::Older: return "older";
    case MmiComparison::Unknown: break;
  }
  return "unknown";
}

// Decided maps to UpgradeAllowed; a value outside the enum maps to Failed.
RunOutcome OutcomeOf(msg::AttemptOutcome outcome) {
  switch (outcome) {
    case msg::AttemptOutcome::Completed: return RunOutcome::Completed;
    case msg::AttemptOutcome::Failed: return RunOutcome::Failed;
    case msg::AttemptOutcome::Refused: return RunOutcome::Refused;
    case msg::AttemptOutcome::NoHandset: return RunOutcome::NoHandset;
    case msg::AttemptOutcome::SeveralHandsets: return RunOutcome::SeveralHandsets;
    case msg::AttemptOutcome::Stopped: return RunOutcome::Stopped;
    case msg::AttemptOutcome::Decided: return RunOutcome::UpgradeAllowed;
  }
  return RunOutcome::Failed;
}

// Null for TextId::None or for an id the text table lacks, so a missing text never shows as an
// empty string.
nlohmann::ordered_json TextOrNull(TextId text) {
  return text == TextId::None || !res::HasText(text) ? nlohmann::ordered_json()
                                                                   : nlohmann::ordered_json(res::LoadText(text));
}

nlohmann::ordered_json VersionsJson(const VersionTexts& v) {
  return {{"bsp", v.bsp}, {"mmi", v.mmi}, {"stack", v.stack}, {"nv", v.nv}};
}

// The part, NV rebuild, segment and byte members appear only for an allowed upgrade. refusal_text
// is always present and is null when the decision has no refusal text.
nlohmann::ordered_json DecisionJson(const UpgradeDecision& d) {
  nlohmann::ordered_json j{{"allowed", d.allowed}, {"verdict", VerdictWord(VerdictOf(d))}, {"mmi", MmiWord(d.mmi)}};
  if (d.allowed) {
    j["part"] = d.wholeImage ? "whole_image" : "stack_part";
    j["nv_rebuild"] = d.nvRebuild;
    j["segments"] = d.segments;
    j["bytes"] = d.bytes;
  }
  j["refusal_text"] = TextOrNull(d.refusal);
  return j;
}

// read stays null unless the handset answered; empty port and serial texts become null.
nlohmann::ordered_json VerifyJson(const ui::VerificationResult& v) {
  nlohmann::ordered_json read;
  if (v.handsetAnswered) {
    read = VersionsJson(v.read);
    read["emergency"] = v.emergency;
  }
  const auto orNull = [](const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
  };
  return {{"result", ui::VerificationWord(v.outcome)}, {"passed", v.Passed()}, {"text", v.text},
          {"port", orNull(v.port)}, {"upgraded_serial", orNull(v.upgradedSerial)}, {"serial", orNull(v.serial)},
          {"read", read},
          {"expected", VersionsJson(v.expected)}, {"compared", v.compared}, {"differing", v.differing},
          {"waited_ms", v.waitedMs}};
}

// outcome, text, path and verify depend only on the attempt. Every member after them needs a
// report, so an attempt without one ends here.
nlohmann::ordered_json AttemptJson(const AttemptResult& a) {
  nlohmann::ordered_json j{{"outcome", OutcomeWord(OutcomeOf(a.end.outcome))},
                   {"text", TextOrNull(a.end.text)},
                   {"path", a.modemPath ? "modem" : "worker"}};
  if (a.verify) j["verify"] = VerifyJson(*a.verify);
  if (!a.report) return j;
  const AttemptReport& r = *a.report;
  j["port"] = r.port.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.port);
  // A speed of 0 is written as null.
  j["speed"] = r.speed == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(r.speed);
  // Handset and image versions appear only once the handset answered.
  if (r.handsetAnswered) {
    j["handset"] = VersionsJson(r.handset);
    j["handset"]["emergency"] = r.emergency;
    j["image"] = VersionsJson(r.image);
  }
  if (r.decision) j["decision"] = DecisionJson(*r.decision);
  // A transfer object appears only once the transfer began. Throughput example: 1,000,000 image
  // bytes over 8000 ms give 1,000,000 × 1000 / 8000 = 125000; a transferMs of 0 is written as
  // null, which also keeps the division from dividing by zero.
  if (r.transferBegan) {
    j["transfer"] = {{"speed", r.transferSpeed},
                     {"segments_acknowledged", r.transfer.segmentsAcknowledged},
                     {"image_bytes_sent", r.transfer.imageBytesAcknowledged},
                     {"line_bytes_sent", r.transfer.lineBytesSent},
                     {"retransmissions", r.transfer.retransmissions}};
    // Image bytes a second from the first setup request to the finish reply, once it came.
    j["transfer"]["throughput"] =
        r.transfer.transferMs == 0 ? nlohmann::ordered_json()
                                   : nlohmann::ordered_json(r.transfer.imageBytesAcknowledged * 1000 / r.transfer.transferMs);
  }
  // Durations are written for every attempt with a report, whether or not a transfer began.
  j["durations_ms"] = {
      {"search", r.searchMs}, {"dialogue", r.dialogueMs}, {"switch", r.switchMs},
      {"transfer", r.transferMs}, {"total", r.totalMs}};
  return j;
}

}  // namespace

// Refusal ids map to verdicts; any other refusal, None included, falls through to the MMI check
// below. For example, a refused decision with no listed refusal and mmi Same gives SameVersion,
// while the same with mmi Older gives Refused.
Verdict VerdictOf(const UpgradeDecision& d) {
  if (d.allowed) return Verdict::Upgrade;
  switch (d.refusal) {
    case TextId::LowerVersion: return Verdict::OlderMmi;
    case TextId::VersionsUnknown: return Verdict::VersionsUnknown;
    case TextId::BaseMismatch:
    case TextId::StandardMismatch:
    case TextId::TypeMismatch:
    case TextId::HardwareUpgradeRequired: return Verdict::HardwareMismatch;
    case TextId::BootloaderDowngrade: return Verdict::OlderBootloader;
    case TextId::BothBootloadersUnknown:
    case TextId::ImageBootloaderUnknown:
    case TextId::HandsetBootloaderUnknown: return Verdict::BootloaderUnknown;
    case TextId::NothingToSend: return Verdict::NothingToSend;
    default: break;
  }
  // The same version: the question "upgrade it again?" was answered no.
  return d.mmi == MmiComparison::Same ? Verdict::SameVersion : Verdict::Refused;
}

// With no attempts the outcome stays "failed", and the text stays null unless the run showed a
// text.
nlohmann::ordered_json RunSummaryJson(const RunSummary& s) {
  nlohmann::ordered_json attempts = nlohmann::ordered_json::array();
  for (const AttemptResult& a : s.attempts) attempts.push_back(AttemptJson(a));
  std::string outcome = OutcomeWord(RunOutcome::Failed);
  nlohmann::ordered_json text;
  if (!s.attempts.empty()) {
    const AttemptResult& last = s.attempts.back();
    // If the last attempt's verification ran and failed, the run is reported as verify_failed with
    // the verification's text, whatever the attempt's own outcome.
    const bool unverified = last.verify && !last.verify->Passed();
    outcome = OutcomeWord(unverified ? RunOutcome::VerifyFailed : OutcomeOf(last.end.outcome));
    text = unverified ? nlohmann::ordered_json(last.verify->text) : TextOrNull(last.end.text);
  }
  // The shown text fills in only when nothing above gave a text.
  if (text.is_null() && !s.shownText.empty()) text = s.shownText;
  // The exit statuses for interruption and usage errors override the outcome taken from the
  // attempts.
  if (s.exitStatus == kExitInterrupted) outcome = OutcomeWord(RunOutcome::Interrupted);
  if (s.exitStatus == kExitUsage) outcome = OutcomeWord(RunOutcome::UsageError);
  // attempts goes last, after the members that JsonResult fixes.
  nlohmann::ordered_json result = JsonResult(s.command, s.firmware, outcome, s.exitStatus, std::move(text));
  result["attempts"] = std::move(attempts);
  return result;
}

// Members come in a fixed order: program, command, firmware when not null, outcome, exit_status,
// text. The JSON arguments are taken by value and moved in.
nlohmann::ordered_json JsonResult(nlohmann::ordered_json command, nlohmann::ordered_json firmware, const std::string& outcome,
                                  int exitStatus, nlohmann::ordered_json text) {
  nlohmann::ordered_json result{{"program", "vzmini-cli"}, {"command", std::move(command)}};
  if (!firmware.is_null()) result["firmware"] = std::move(firmware);
  result["outcome"] = outcome;
  result["exit_status"] = exitStatus;
  result["text"] = std::move(text);
  return result;
}

// Uses the same compact, replacing dump as the event lines, and flushes so a reader sees the
// object at once.
void PrintJson(const nlohmann::ordered_json& object) {
  const std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace station
