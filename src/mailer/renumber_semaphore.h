#pragma once
// The mailer renumbers its netmail folder now and then and says so with an entry named
// FDRENUM (any extension, any kind) in its semaphore folder. The program waits it out
// before it reads a message or opens a file-database header.

#include <optional>
#include <string>

#include "common/bounded_text.h"

namespace tolvex {

// How often a wait is said to go on: a semaphore left behind by a crashed mailer holds
// every run, and cron mail should say why. TOLVEX_WAIT_NOTICE_SECONDS, when set to a
// positive number, replaces it (tests use a second).
inline constexpr int kRenumberNoticeSeconds = 10 * 60;
int RenumberNoticeSeconds();

// The name of an FDRENUM entry of the folder, if there is one; none when the folder
// cannot be listed.
std::optional<std::string> RenumberSemaphoreEntry(const Text255& semaphore_folder);

// True while an FDRENUM entry exists in the folder; false when none does or the folder
// cannot be listed.
bool RenumberInProgress(const Text255& semaphore_folder);

// Polls the semaphore folder once a second until the entry is gone; no limit. The screen
// shows nothing; stderr says once that the wait began, naming the entry, and again after
// every RenumberNoticeSeconds with how long it has lasted.
void WaitWhileRenumbering(const Text255& semaphore_folder);

// The same for a run that must end by a deadline (on the monotonic clock, in ms): polls
// more often, says nothing, and returns false when the deadline came first.
bool WaitWhileRenumberingUntil(const Text255& semaphore_folder, long long deadline_ms);

// "45 s", "10 min", "12 min 5 s"
std::string WaitLengthText(long long seconds);

}  // namespace tolvex
