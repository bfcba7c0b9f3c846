#pragma once
// What a run of vzmini-cli did, attempt by attempt: the human summary of --info and the
// JSON object of --json.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/attempt_report.h"
#include "res/messages.h"
#include "ui/handset_verification.h"

namespace cli {

struct AttemptResult {
  msg::AttemptEnd end;
  bool modemPath = false;               // the modem-mode handset's path
  std::optional<AttemptReport> report;  // the worker's, for an attempt it ran
  std::optional<ui::VerificationResult> verify;  // --verify: the check after its completion
};

// One word for the rules' decision: "upgrade", "same_version", "older_mmi",
// "hardware_mismatch", ...
std::string Verdict(const UpgradeDecision& decision);

// --info: both sides' versions and the decision, for a reader.
void PrintDecision(std::FILE* out, const AttemptReport& report, const std::string& firmware);

struct RunSummary {
  std::string command;  // "upgrade" or "info"
  std::string firmware;
  int exitStatus = 0;
  std::string shownText;  // the last refusal or failure shown (used when no attempt names its text)
  std::vector<AttemptResult> attempts;
};

nlohmann::ordered_json RunSummaryJson(const RunSummary& summary);

// The fields every --json result begins with, in their order; `firmware` is left out when it
// is null (a command that reads no firmware file).
nlohmann::ordered_json JsonResult(nlohmann::ordered_json command, nlohmann::ordered_json firmware, const std::string& outcome,
                                  int exitStatus, nlohmann::ordered_json text);

// The object on standard output, one line, bytes that are not UTF-8 replaced.
void PrintJson(const nlohmann::ordered_json& object);

}  // namespace cli
