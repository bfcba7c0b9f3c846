#pragma once
// Processes by their ids: for files that carry the id of the run that made them.

namespace platform {

// This process's id.
int CurrentProcessId();

// A process with the id `pid` is running (any user's); false when none is.
bool ProcessRuns(int pid);

}  // namespace platform
