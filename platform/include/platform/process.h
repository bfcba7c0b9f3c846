#pragma once
// Processes by their ids (for files that carry the id of the run that made them), and this
// process's processor time.

namespace platform {

// This process's id.
int CurrentProcessId();

// A process with the id `pid` is running (any user's); false when none is.
bool ProcessRuns(int pid);

// The processor time this process has used so far (user and system), in milliseconds.
long long ProcessCpuMilliseconds();

}  // namespace platform
