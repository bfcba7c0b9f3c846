#pragma once
// The exit status of vzmini-cli for each way a run ends.

namespace station {

enum ExitCode : int {
  kExitCompleted = 0,
  kExitFailed = 1,  // failed or refused; the reason was shown
  kExitUsage = 2,
  kExitNoHandset = 3,
  kExitSeveralHandsets = 4,
  kExitInterrupted = 130,
};

}  // namespace station
