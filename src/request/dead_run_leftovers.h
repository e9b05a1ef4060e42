#pragma once
// What a run killed outright leaves in the netmail folder besides a held request: the
// temporary files it was writing (".tolvex-PID-N.tmp", never linked into place). The first
// thing a run does under the folder's lock is to remove those whose run is gone.

#include "common/bounded_text.h"

namespace tolvex {

// Removes each temporary file of the program in the folder whose PID names no living
// process. One line on stderr per file that could not be removed.
void RemoveTemporariesOfDeadRuns(const Text255& netmail_folder);

}  // namespace tolvex
