/*
 * Lists the temporaries in the netmail folder, takes the PID out of each name, asks the system
 * whether that process exists, and deletes the files of those that don't; a failed delete only
 * warns, so the run goes on.
 */
#include "request/dead_run_leftovers.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "msgstore/msg_path.h"
#include "platform/dir_search.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace tolvex {
namespace {

// The search pattern below spells this prefix out again; change both together.
constexpr std::string_view kPrefix = ".tolvex-";

// The PID a temporary name carries, or 0 when the name is not one of ours.
pid_t PidOfTemporary(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(".tmp")) return 0;
  std::string_view rest = name.substr(kPrefix.size());
  std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos) return 0;
  pid_t pid = 0;
  for (char digit : rest.substr(0, dash)) {
    // Checked before the multiplication, the bound keeps the value at 1000000009 or less, within
    // 32 bits.
    if (digit < '0' || digit > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (digit - '0');
  }
  return pid;
}

// A process of that PID exists (perhaps not ours to signal: it is alive all the same).
bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void RemoveTemporariesOfDeadRuns(const Text255& netmail_folder) {
  platform::ResolvedPath folder = platform::ResolveExisting(netmail_folder.View());
  if (!folder.ok) return;
  platform::DirectorySearch search;
  if (!search.BeginInHostFolder(folder.host, ".tolvex-*.tmp", platform::EntryKinds::kRegularFiles)) return;
  std::vector<std::string> dead;
  while (std::optional<platform::DirEntry> entry = search.Next()) {
    pid_t pid = PidOfTemporary(entry->name);
    // PID 0 marks a foreign name, and kill would take it as the caller's own process group.
    if (pid > 0 && !ProcessExists(pid)) dead.push_back(entry->name);
  }
  // Deleting waits until the listing is finished, so the folder doesn't change under the search.
  for (const std::string& name : dead) {
    platform::IoStatus removed = platform::DeleteFile((MsgFolderPrefix(netmail_folder).Str() + name));
    if (!removed.ok() && removed.dos_error() != kFileNotFound) {
      WarnLine("a temporary file left by a run that is gone could not be removed: " + removed.failure().Detail());
    }
  }
}

}  // namespace tolvex
