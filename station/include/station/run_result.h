#pragma once
// What a run of vzmini-cli did, attempt by attempt: the JSON object of --json, which is also
// the --events stream's result.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/attempt_report.h"
#include "res/messages.h"
#include "station/run_events.h"
#include "ui/handset_verification.h"

namespace station {

struct AttemptResult {
  msg::AttemptEnd end;
  bool modemPath = false;               // the modem-mode handset's path
  std::optional<AttemptReport> report;  // the worker's, for an attempt it ran
  std::optional<ui::VerificationResult> verify;  // --verify: the check after its completion
};

// The rules' decision in one word.
Verdict VerdictOf(const UpgradeDecision& decision);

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

}  // namespace station
