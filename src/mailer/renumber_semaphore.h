#pragma once
// The mailer renumbers its netmail folder now and then and says so with an entry named
// FDRENUM (any extension, any kind) in its semaphore folder. The program waits it out
// before it reads a message or opens a file-database header.

#include "common/bounded_text.h"

namespace tolvex {

// True while an FDRENUM entry exists in the folder; false when none does or the folder
// cannot be listed.
bool RenumberInProgress(const Text255& semaphore_folder);

// Polls the semaphore folder once a second until the entry is gone; no limit, and
// nothing is shown.
void WaitWhileRenumbering(const Text255& semaphore_folder);

}  // namespace tolvex
