/*
 * Turns a run's outcome into text for a reader and into JSON for --json. RunSummaryJson builds the
 * top-level object through JsonResult and adds one AttemptJson per attempt. Each attempt nests the
 * worker's report, its decision, the transfer figures and any verification. PrintJson writes the
 * object as a single line. Null values stand for figures that are not known, such as an empty port
 * or a zero speed.
 */
#include "run_result.h"

#include <algorithm>

#include "exit_codes.h"
#include "res/text_table.h"
#include "ui/printable_text.h"

namespace cli {
namespace {

using res::TextId;

// Unknown, and any value outside the enum, fall through to "unknown".
const char* MmiWord(MmiComparison mmi) {
  switch (mmi) {
    case MmiComparison::Newer: return "newer";
    case MmiComparison::Same: return "same";
    case MmiComparison::Older: return "older";
    case MmiComparison::Unknown: break;
  }
  return "unknown";
}

// Decided is reported as "upgrade_allowed". Every other outcome uses its message name with spaces
// turned into underscores, so a name "timed out" would become "timed_out".
std::string OutcomeWord(msg::AttemptOutcome outcome) {
  if (outcome == msg::AttemptOutcome::Decided) return "upgrade_allowed";
  std::string word = msg::OutcomeName(outcome);
  std::replace(word.begin(), word.end(), ' ', '_');
  return word;
}

// Null for TextId::None and for an id the text table has no text for; otherwise the loaded text.
nlohmann::ordered_json TextOrNull(TextId text) {
  return text == TextId::None || !res::HasText(text) ? nlohmann::ordered_json()
                                                                   : nlohmann::ordered_json(res::LoadText(text));
}

nlohmann::ordered_json VersionsJson(const VersionTexts& v) {
  return {{"bsp", v.bsp}, {"mmi", v.mmi}, {"stack", v.stack}, {"nv", v.nv}};
}

// The part, NV rebuild, segments and bytes appear only for an allowed upgrade. refusal_text is
// always written, and is null when there is no refusal text.
nlohmann::ordered_json DecisionJson(const UpgradeDecision& d) {
  nlohmann::ordered_json j{{"allowed", d.allowed}, {"verdict", Verdict(d)}, {"mmi", MmiWord(d.mmi)}};
  if (d.allowed) {
    j["part"] = d.wholeImage ? "whole_image" : "stack_part";
    j["nv_rebuild"] = d.nvRebuild;
    j["segments"] = d.segments;
    j["bytes"] = d.bytes;
  }
  j["refusal_text"] = TextOrNull(d.refusal);
  return j;
}

// read is null unless the handset answered. expected, compared and differing are always written.
nlohmann::ordered_json VerifyJson(const ui::VerificationResult& v) {
  nlohmann::ordered_json read;
  if (v.handsetAnswered) {
    read = VersionsJson(v.read);
    read["emergency"] = v.emergency;
  }
  return {{"result", ui::VerificationWord(v.outcome)}, {"passed", v.Passed()}, {"text", v.text},
          {"port", v.port.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(v.port)}, {"read", read},
          {"expected", VersionsJson(v.expected)}, {"compared", v.compared}, {"differing", v.differing},
          {"waited_ms", v.waitedMs}};
}

// Without a worker report, only outcome, text, path and any verify appear. The report adds port
// and speed, the versions when the handset answered, the decision, the transfer figures once the
// transfer began, and the durations.
nlohmann::ordered_json AttemptJson(const AttemptResult& a) {
  nlohmann::ordered_json j{{"outcome", OutcomeWord(a.end.outcome)},
                   {"text", TextOrNull(a.end.text)},
                   {"path", a.modemPath ? "modem" : "worker"}};
  if (a.verify) j["verify"] = VerifyJson(*a.verify);
  if (!a.report) return j;
  const AttemptReport& r = *a.report;
  j["port"] = r.port.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.port);
  j["speed"] = r.speed == 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(r.speed);
  if (r.handsetAnswered) {
    j["handset"] = VersionsJson(r.handset);
    j["handset"]["emergency"] = r.emergency;
    j["image"] = VersionsJson(r.image);
  }
  if (r.decision) j["decision"] = DecisionJson(*r.decision);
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
  j["durations_ms"] = {
      {"search", r.searchMs}, {"dialogue", r.dialogueMs}, {"switch", r.switchMs},
      {"transfer", r.transferMs}, {"total", r.totalMs}};
  return j;
}

// Prints one side's four versions as aligned rows, with "(unknown)" for an empty text.
void PrintSide(std::FILE* out, const VersionTexts& v) {
  const auto row = [out](const char* what, const std::string& text) {
    std::fprintf(out, "  %-14s %s\n", what, text.empty() ? "(unknown)" : ui::Printable(text).c_str());
  };
  row("hardware/BSP", v.bsp);
  row("MMI", v.mmi);
  row("stack", v.stack);
  row("NV", v.nv);
}

}  // namespace

// An allowed decision is "upgrade". Refusal texts map to grouped words; for example, both base and
// type mismatches give "hardware_mismatch". Any other refusal is "same_version" when the MMI
// versions are equal, else "refused".
std::string Verdict(const UpgradeDecision& d) {
  if (d.allowed) return "upgrade";
  switch (d.refusal) {
    case TextId::LowerVersion: return "older_mmi";
    case TextId::VersionsUnknown: return "versions_unknown";
    case TextId::BaseMismatch:
    case TextId::StandardMismatch:
    case TextId::TypeMismatch:
    case TextId::HardwareUpgradeRequired: return "hardware_mismatch";
    case TextId::BootloaderDowngrade: return "older_bootloader";
    case TextId::BothBootloadersUnknown:
    case TextId::ImageBootloaderUnknown:
    case TextId::HandsetBootloaderUnknown: return "bootloader_unknown";
    case TextId::NothingToSend: return "nothing_to_send";
    default: break;
  }
  // The same version: the question "upgrade it again?" was answered no.
  return d.mmi == MmiComparison::Same ? "same_version" : "refused";
}

// Prints the handset side, then the image side. When the rules decided, it then prints the MMI
// comparison and either the segments and bytes or the refusal word and text. Without a decision it
// returns after the versions, without the flush.
void PrintDecision(std::FILE* out, const AttemptReport& r, const std::string& firmware) {
  std::fprintf(out, "Handset on %s at %d baud:\n", ui::Printable(r.port).c_str(), r.speed);
  PrintSide(out, r.handset);
  std::fprintf(out, "  %-14s %s\n", "emergency mode", r.emergency ? "yes" : "no");
  std::fprintf(out, "Image %s:\n", ui::Printable(firmware).c_str());
  PrintSide(out, r.image);
  if (!r.decision) return;
  const UpgradeDecision& d = *r.decision;
  const char* mmi = "cannot be compared with";
  if (d.mmi == MmiComparison::Newer) mmi = "is newer than";
  if (d.mmi == MmiComparison::Same) mmi = "is the same as";
  if (d.mmi == MmiComparison::Older) mmi = "is older than";
  std::fprintf(out, "The image's MMI version %s the handset's.\n", mmi);
  if (d.allowed) {
    std::fprintf(out, "Decision: upgrade allowed; %s: %u segments, %llu bytes; NV rebuild: %s\n",
                 d.wholeImage ? "the whole image with the bootloader" : "the stack part only", d.segments,
                 static_cast<unsigned long long>(d.bytes), d.nvRebuild ? "yes" : "no");
  } else {
    std::fprintf(out, "Decision: refused (%s)%s%s\n", Verdict(d).c_str(), d.refusal == TextId::None ? "" : ": ",
                 d.refusal == TextId::None ? "" : ui::Printable(res::LoadText(d.refusal)).c_str());
  }
  std::fflush(out);
}

// The outcome comes from the last attempt, and a failed verification replaces it with
// "verify_failed"; with no attempts it is "failed". The text falls back to shownText when the
// attempt gave none. An interrupted or usage exit status replaces the outcome, whatever the
// attempts said.
nlohmann::ordered_json RunSummaryJson(const RunSummary& s) {
  nlohmann::ordered_json attempts = nlohmann::ordered_json::array();
  for (const AttemptResult& a : s.attempts) attempts.push_back(AttemptJson(a));
  std::string outcome = "failed";
  nlohmann::ordered_json text;
  if (!s.attempts.empty()) {
    const AttemptResult& last = s.attempts.back();
    const bool unverified = last.verify && !last.verify->Passed();
    outcome = unverified ? "verify_failed" : OutcomeWord(last.end.outcome);
    text = unverified ? nlohmann::ordered_json(last.verify->text) : TextOrNull(last.end.text);
  }
  if (text.is_null() && !s.shownText.empty()) text = s.shownText;
  if (s.exitStatus == kExitInterrupted) outcome = "interrupted";
  if (s.exitStatus == kExitUsage) outcome = "usage_error";
  nlohmann::ordered_json result = JsonResult(s.command, s.firmware, outcome, s.exitStatus, std::move(text));
  result["attempts"] = std::move(attempts);
  return result;
}

nlohmann::ordered_json JsonResult(nlohmann::ordered_json command, nlohmann::ordered_json firmware, const std::string& outcome,
                                  int exitStatus, nlohmann::ordered_json text) {
  // A null `command` is still written, as null; only `firmware` is dropped when null.
  nlohmann::ordered_json result{{"program", "vzmini-cli"}, {"command", std::move(command)}};
  if (!firmware.is_null()) result["firmware"] = std::move(firmware);
  result["outcome"] = outcome;
  result["exit_status"] = exitStatus;
  result["text"] = std::move(text);
  return result;
}

void PrintJson(const nlohmann::ordered_json& object) {
  // Indent -1 gives a single line, and ensure_ascii false keeps UTF-8 as it is. The replace
  // handler puts a replacement character for invalid bytes instead of throwing.
  const std::string text = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace cli
