#pragma once
// One run at a time per netmail folder: two runs over one folder would read the same
// requests and answer (and count) them twice. The run that finds the folder taken ends at
// once, having touched nothing, with its own exit status.

#include <optional>
#include <string>
#include <string_view>

#include "common/bounded_text.h"

namespace tolvex {

// Not a number of the failure convention: sysexits' EX_TEMPFAIL, "try again later".
inline constexpr int kExitFolderInUse = 75;

// What the folder's lock is named for (platform::TakeFolderLock).
inline constexpr std::string_view kNetmailLockPurpose = "netmail";

// Locks the folder the scan will list, for the rest of the run. Empty when the run may go
// on (the lock is held, or the folder does not exist and the scan will find nothing);
// otherwise the stderr text (without "tolvex: ") of a run that must end now.
std::optional<std::string> LockNetmailFolder(const Text255& netmail_folder);

// The stderr text for a folder held by another run; holder_pid 0 when it is not known.
std::string FolderInUseText(std::string_view dos_folder, std::string_view host_folder, int holder_pid);

// Gives the lock back, so that a test can take it again in the same process.
void ReleaseNetmailFolderLockForTest();

}  // namespace tolvex
