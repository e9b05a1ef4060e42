#include "request/leftover_requests.h"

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
#include "platform/host_files.h"
#include "request/answer_request.h"
#include "request/held_state.h"
#include "request/request_context.h"
#include "request/request_journal.h"

namespace tolvex {
namespace {

constexpr std::string_view kPrefix = ".tolvex-";

// The PID a temporary name carries, or 0 when the name is not one of ours.
pid_t PidOfTemporary(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(".tmp")) return 0;
  std::string_view rest = name.substr(kPrefix.size());
  std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos) return 0;
  pid_t pid = 0;
  for (char digit : rest.substr(0, dash)) {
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
    if (pid > 0 && !ProcessExists(pid)) dead.push_back(entry->name);
  }
  for (const std::string& name : dead) {
    platform::IoStatus removed = platform::DeleteFile((MsgFolderPrefix(netmail_folder).Str() + name));
    if (!removed.ok() && removed.dos_error() != kFileNotFound) {
      WarnLine("a temporary file left by a run that is gone could not be removed: " + removed.failure().Detail());
    }
  }
}

void FinishHeldRequests(const RunContext& run) {
  const Text255& netmail_folder = run.NetmailFolder;
  platform::ResolvedPath folder = platform::ResolveExisting(netmail_folder.View());
  if (!folder.ok) return;
  auto names_ending = [&](std::string_view suffix) {
    std::vector<std::string> names;
    platform::DirectorySearch search;
    if (search.BeginInHostFolder(folder.host, "*.MSG" + std::string(suffix), platform::EntryKinds::kRegularFiles)) {
      while (std::optional<platform::DirEntry> entry = search.Next()) names.push_back(entry->name);
    }
    return names;
  };
  for (const std::string& name : names_ending(kHeldSuffix)) {
    const std::string held = platform::JoinHostPath(folder.host, name);
    JournalState journal = ReadJournal(JournalPathOf(held));
    platform::FileIdentity room;
    if (journal.held && journal.backed && !platform::HostFileIdentity(RoomPathOf(held), &room)) {
      RemoveHeldFiles(held);  // put back by that run, which ended before it could say so
    } else if (journal.held) {
      WarnLine("request held by an earlier run that did not finish (" + EscapeRemoteText(name) +
               ") is answered from where that run stopped");
      ResumeHeldRequest(run, held, journal);
    } else {
      // No journal: held by a run that ended before its journal was begun, which answers
      // nothing before it is; or by an older program.
      std::string own = name.substr(0, name.size() - kHeldSuffix.size());
      std::string reason;
      std::string back = RenameIntoFolder(netmail_folder, folder.host, held, own, &reason);
      if (back.empty()) {
        WarnLine("request held by an earlier run (" + EscapeRemoteText(name) + ") could not be put back: " + reason);
      } else {
        WarnLine("request held by an earlier run that did not finish is back as " + EscapeRemoteText(back) +
                 "; it kept no journal, so its lines may be answered twice");
      }
    }
  }
  // A journal or a room with no held request beside it: left by a run that ended in the
  // middle of holding or releasing one.
  for (std::string_view suffix : {kJournalSuffix, kRoomSuffix}) {
    for (const std::string& name : names_ending(suffix)) {
      std::string stem = name.substr(0, name.size() - suffix.size());
      platform::FileIdentity held;
      if (platform::HostFileIdentity(platform::JoinHostPath(folder.host, stem + std::string(kHeldSuffix)), &held)) {
        continue;
      }
      platform::DeleteHostFile(platform::JoinHostPath(folder.host, name));
    }
  }
}

}  // namespace tolvex
