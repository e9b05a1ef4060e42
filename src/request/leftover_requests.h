#pragma once
// What a run killed outright (SIGKILL, a power loss) leaves in the netmail folder, dealt
// with first under the folder's lock: the temporary files it was writing
// (".tolvex-PID-N.tmp", never linked into place), whose run is gone, are removed; each
// request it held is answered from where its journal stops (or, with no journal, put back
// whole); a journal or room with no held request beside it goes.

#include "common/bounded_text.h"

namespace tolvex {

struct RunContext;

// Removes each temporary file of the program in the folder whose PID names no living
// process. One line on stderr per file that could not be removed.
void RemoveTemporariesOfDeadRuns(const Text255& netmail_folder);

// Finishes every request an earlier run left held in the run's netmail folder.
void FinishHeldRequests(const RunContext& run);

}  // namespace tolvex
