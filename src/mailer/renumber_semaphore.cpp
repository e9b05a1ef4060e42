#include "mailer/renumber_semaphore.h"

#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/interrupts.h"

namespace tolvex {

bool RenumberInProgress(const Text255& semaphore_folder) {
  // The backslash is added whatever the folder holds: an empty folder means the root.
  Text255 pattern = semaphore_folder;
  pattern.Append("\\FDRENUM.*");
  platform::DirectorySearch search;
  if (!search.Begin(pattern, platform::EntryKinds::kAnyEntry)) return false;
  return search.Next().has_value();
}

void WaitWhileRenumbering(const Text255& semaphore_folder) {
  while (RenumberInProgress(semaphore_folder)) {
    platform::SleepMilliseconds(1000);
    platform::ExitIfInterrupted();
  }
}

}  // namespace tolvex
