#pragma once
// --info: both sides' versions and the rules' decision, for a reader.
#include <cstdio>
#include <string>

#include "engine/attempt_report.h"

namespace cli {

void PrintDecision(std::FILE* out, const AttemptReport& report, const std::string& firmware);

}  // namespace cli
