/*
 * Looks for a directory entry matching FDRENUM.* and holds the caller until none is left, either
 * without limit and with repeated warnings, or silently up to a deadline. Both waits look before
 * they sleep, so a clear folder causes no delay. Nothing is remembered between looks: each one
 * starts a new directory search.
 */
#include "mailer/renumber_semaphore.h"

#include <algorithm>

#include "common/diagnostics.h"
#include "common/text_helpers.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/interrupts.h"

namespace tolvex {
namespace {

// The host path is added in parentheses only when it is known and differs from the DOS path; the
// two are compared before escaping.
std::string EntryText(const Text255& semaphore_folder, const std::string& entry) {
  std::string dos_path = semaphore_folder.Str() + "\\" + entry;
  std::string host = platform::AbsoluteHostPath(platform::ResolveExisting(dos_path).host);
  std::string text = EscapeRemoteText(dos_path, Backslashes::kKept);
  if (!host.empty() && host != dos_path) text += " (" + EscapeRemoteText(host, Backslashes::kKept) + ")";
  return text;
}

}  // namespace

int RenumberNoticeSeconds() {
  ParsedNumber set = ParseNumber(platform::EnvironmentValue("TOLVEX_WAIT_NOTICE_SECONDS"));
  // The result is always positive, which the catch-up loop in WaitWhileRenumbering needs in order
  // to end.
  return set.ok && set.value > 0 ? set.value : kRenumberNoticeSeconds;
}

std::optional<std::string> RenumberSemaphoreEntry(const Text255& semaphore_folder) {
  // The backslash is added whatever the folder holds: an empty folder means the root.
  Text255 pattern = semaphore_folder;
  pattern.Append("\\FDRENUM.*");
  platform::DirectorySearch search;
  if (!search.Begin(pattern, platform::EntryKinds::kAnyEntry)) return std::nullopt;
  std::optional<platform::DirEntry> entry = search.Next();
  if (!entry) return std::nullopt;
  return entry->name;
}

bool RenumberInProgress(const Text255& semaphore_folder) {
  return RenumberSemaphoreEntry(semaphore_folder).has_value();
}

void WaitWhileRenumbering(const Text255& semaphore_folder) {
  std::optional<std::string> entry = RenumberSemaphoreEntry(semaphore_folder);
  if (!entry) return;
  // Built once, so later notices repeat this name even if another matching entry has taken its
  // place.
  std::string what = EntryText(semaphore_folder, *entry);
  WarnLine("waiting while the mailer renumbers its netmail folder: " + what + " exists");
  const long long interval_ms = static_cast<long long>(RenumberNoticeSeconds()) * 1000;
  const long long start = platform::MonotonicMilliseconds();
  long long next_notice = interval_ms;
  for (;;) {
    platform::SleepMilliseconds(1000);
    platform::ExitIfInterrupted();
    if (!RenumberInProgress(semaphore_folder)) return;
    long long waited = platform::MonotonicMilliseconds() - start;
    // After a late wake-up at 1500 s with a 600 s interval, one notice appears and the next falls
    // due at 1800 s.
    if (waited < next_notice) continue;
    WarnLine("still waiting after " + WaitLengthText(waited / 1000) + ": " + what +
             " exists (a mailer that crashed while renumbering leaves it behind)");
    while (next_notice <= waited) next_notice += interval_ms;
  }
}

bool WaitWhileRenumberingUntil(const Text255& semaphore_folder, long long deadline_ms) {
  for (;;) {
    if (!RenumberInProgress(semaphore_folder)) return true;
    // Checked after the folder, so a deadline already past still allows one look.
    const long long left = deadline_ms - platform::MonotonicMilliseconds();
    if (left <= 0) return false;
    // With 50 ms left it sleeps 50, not 200, to avoid overshooting the deadline.
    platform::SleepMilliseconds(static_cast<int>(std::min(left, 200LL)));
    platform::ExitIfInterrupted();
  }
}

std::string WaitLengthText(long long seconds) {
  long long minutes = seconds / 60, rest = seconds % 60;
  if (minutes == 0) return DecimalText(rest) + " s";
  std::string text = DecimalText(minutes) + " min";
  if (rest != 0) text += " " + DecimalText(rest) + " s";
  return text;
}

}  // namespace tolvex
