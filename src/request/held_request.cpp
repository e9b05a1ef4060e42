#include "request/held_request.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/diagnostics.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "msgstore/folder_numbers.h"
#include "msgstore/msg_listing.h"
#include "platform/dir_search.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/host_files.h"
#include "platform/interrupts.h"
#include "request/held_state.h"
#include "request/request_context.h"

namespace tolvex {
namespace {

Held g_held;             // the one request held now, for the early ends of the run
Text255 g_request_list;  // the run's request list

std::string RealPath(const std::string& host_path) {
  char resolved[PATH_MAX];
  return ::realpath(host_path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The file a symbolic link names, as folder (resolved) + "/" + name; the name itself
// need not exist. Empty for anything that is not a link.
std::string LinkTargetName(const std::string& host_link) {
  std::string path = platform::ReadHostLink(host_link);
  if (path.empty()) return {};
  if (path[0] != '/') path = FolderNameOf(host_link) + "/" + path;
  std::string folder = RealPath(FolderNameOf(path));
  return folder.empty() ? std::string() : folder + "/" + BaseNameOf(path);
}

// The names of the folder other than the held one that stand for the same file: hard
// links, and symbolic links to it, including those to the name it was held from, which
// the hold left dangling.
std::vector<std::string> OtherNames(const std::string& host_folder, const std::string& held_host,
                                    const std::string& held_from, const platform::FileIdentity& identity) {
  std::vector<std::string> names;
  platform::DirectorySearch search;
  std::string pattern = host_folder + "/*.MSG";
  if (!search.Begin(pattern, platform::EntryKinds::kAnyEntry)) return names;
  const std::string held_from_name = RealPath(FolderNameOf(held_from)) + "/" + BaseNameOf(held_from);
  while (std::optional<platform::DirEntry> entry = search.Next()) {
    std::string host = platform::JoinHostPath(host_folder, entry->name);
    if (host == held_host) continue;
    // The listing says which entries can be links, and a file with one name has no other
    // hard link: most entries of a big folder cost nothing here.
    const bool may_be_hard_link = identity.links != 1;
    if (!entry->maybe_link && !may_be_hard_link) continue;
    platform::FileIdentity other;
    if ((platform::HostFileIdentity(host, &other) && other.SameFile(identity)) ||
        (entry->maybe_link && LinkTargetName(host) == held_from_name)) {
      names.push_back(host);
    }
  }
  return names;
}

[[noreturn]] void FailBeforeHold(const std::string& found, const std::string& what, int dos_error, int error) {
  RuntimeError(dos_error, what + " before holding request " + EscapeRemoteText(found, Backslashes::kKept) + ": " +
                              std::strerror(error) + " (the request is left as it is)");
}

// Before a request is held, the room its put-back may need is reserved and its journal
// begun, each made durable: a run that cannot has touched nothing, and ends as any
// failure before a request is touched does.
void ReserveBeside(const std::string& found, const std::string& held_host, std::int64_t size, Held* held) {
  held->room_host = RoomPathOf(held_host);
  platform::DeleteHostFile(held->room_host);  // a room no held request stands beside
  platform::ReserveFailure reserved = platform::ReserveHostFile(held->room_host, size);
  if (reserved.error != 0) {
    bool create = std::strcmp(reserved.step, "create") == 0;
    FailBeforeHold(found, std::string(create ? "create " : "reserve ") +
                              EscapeRemoteText(held->room_host, Backslashes::kKept),
                   create ? platform::DosErrorForErrno(reserved.error) : kWriteFault, reserved.error);
  }
  const std::string journal = JournalPathOf(held_host);
  platform::DeleteHostFile(journal);
  platform::ReserveFailure begun = held->journal.Begin(journal, size);
  if (begun.error != 0) {
    platform::DeleteHostFile(held->room_host);
    bool create = std::strcmp(begun.step, "create") == 0;
    FailBeforeHold(found, (create ? "create journal " : "write journal ") + EscapeRemoteText(journal, Backslashes::kKept),
                   create ? platform::DosErrorForErrno(begun.error) : kWriteFault, begun.error);
  }
}

void DropReserved(Held& held, const std::string& held_host) {
  held.journal.Close();
  platform::DeleteHostFile(JournalPathOf(held_host));
  platform::DeleteHostFile(held.room_host);
}

}  // namespace

Held& CurrentHeld() { return g_held; }

void ClearHeld() {
  g_held.journal.Close();
  g_held.context = nullptr;
  g_held.host_folder.clear();
  g_held.own_name.clear();
  g_held.held_host.clear();
  g_held.room_host.clear();
}

std::string BaseNameOf(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

std::string FolderNameOf(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

void RemoveHeldFiles(const std::string& held_host) {
  const std::string folder = FolderNameOf(held_host);
  if (int error = platform::DeleteHostFile(held_host)) {
    RuntimeError(platform::DosErrorForErrno(error), "remove held request " +
                                                        EscapeRemoteText(held_host, Backslashes::kKept) + ": " +
                                                        std::strerror(error));
  }
  platform::SyncHostFolder(folder);
  // With the held file gone they stand for nothing: one left is removed by the next run.
  for (const std::string& beside : {JournalPathOf(held_host), RoomPathOf(held_host)}) {
    if (int error = platform::DeleteHostFile(beside)) {
      WarnLine("could not remove " + EscapeRemoteText(beside, Backslashes::kKept) + " (" + std::strerror(error) +
               "); the next run removes it");
    }
  }
  platform::SyncHostFolder(folder);
}

HoldOutcome HoldRequest(RequestContext& context) {
  const std::string& found = context.Extracted.HostPath;
  std::string host_folder = FolderNameOf(found);
  std::string own_name = BaseNameOf(found);
  // A name that is a link to a message of the same folder: that message is the file,
  // and it is the one held, so that removing the link's target never loses the request.
  std::string source = found;
  struct stat link_status;
  if (platform::HostLinkStatus(found, &link_status) && S_ISLNK(link_status.st_mode)) {
    std::string target = RealPath(found);
    if (!target.empty() && FolderNameOf(target) == RealPath(host_folder)) source = target;
  }
  std::string held_host = platform::JoinHostPath(host_folder, own_name + std::string(kHeldSuffix));
  const Text255& netmail = context.Run->NetmailFolder;
  ClearHeld();
  // The hold is one step for a signal: it comes once the request is held, or not at all.
  platform::SignalHold hold;
  ReserveBeside(found, held_host, context.Extracted.Identity.size, &g_held);
  // Only what the listing says of links is needed: the numbers are not held on to, so that
  // the run's memory changes its copy of them in place through the hold.
  const bool listed_a_link = CurrentFolderNumbers(netmail)->any_link;
  if (int error = platform::RenameWithoutReplacing(source, held_host)) {
    DropReserved(g_held, held_host);
    RuntimeError(platform::DosErrorForErrno(error),
                 "hold request " + EscapeRemoteText(found, Backslashes::kKept) + " as " +
                     EscapeRemoteText(held_host, Backslashes::kKept) + ": " + std::strerror(error));
  }
  // Held from here on: whatever ends the run now puts back what is left.
  g_held.context = &context;
  g_held.host_folder = host_folder;
  g_held.own_name = own_name;
  g_held.held_host = held_host;
  platform::FileIdentity now;
  if (!platform::HostFileIdentity(held_host, &now) || !(now == context.Extracted.Identity)) {
    g_held.context = nullptr;  // not the request read: nothing of it to put back
    // Another message took the name between the read and the rename: it goes back.
    std::string reason;
    std::string back = RenameIntoFolder(context.Run->NetmailFolder, host_folder, held_host,
                                        BaseNameOf(source), &reason);
    if (back.empty()) {
      WarnLine("the message now named " + EscapeRemoteText(own_name) + " could not be given back (" + reason +
               "); it is " + EscapeRemoteText(held_host, Backslashes::kKept));
    } else {
      DropReserved(g_held, held_host);
    }
    ClearHeld();
    return HoldOutcome::kChanged;
  }
  platform::SyncHostFolder(host_folder);  // held, its journal and its room beside it, durably
  if (source != found) platform::DeleteHostFile(found);  // the link; its target is held
  // A file of one name in a folder whose listing showed no link has no other name there.
  std::vector<std::string> others;
  if (source != found || now.links != 1 || listed_a_link) others = OtherNames(host_folder, held_host, source, now);
  for (const std::string& other : others) platform::DeleteHostFile(other);
  return HoldOutcome::kHeld;
}

void AdoptHeldRequest(RequestContext& context, const std::string& held_host) {
  ClearHeld();
  g_held.context = &context;
  g_held.host_folder = FolderNameOf(held_host);
  g_held.held_host = held_host;
  g_held.own_name = BaseNameOf(held_host.substr(0, held_host.size() - kHeldSuffix.size()));
  g_held.room_host = RoomPathOf(held_host);
  g_held.journal.Continue(JournalPathOf(held_host));
}

RequestJournal* HeldJournal() { return g_held.context && g_held.journal.IsOpen() ? &g_held.journal : nullptr; }

void ReleaseHeldRequest() {
  if (g_held.context == nullptr) return;
  std::string held = g_held.held_host;
  // Answered: nothing is left to put back. A removal that fails ends the run with the
  // request still held and its journal saying every unit is done; the next run finishes it.
  ClearHeld();
  platform::SignalHold hold;  // the files beside it go with it
  RemoveHeldFiles(held);
}

void SetRunRequestList(const Text255& list_path) { g_request_list = list_path; }
const Text255& RunRequestList() { return g_request_list; }

void RemoveRequestList(const Text255& list_path) {
  platform::IoStatus removed = platform::DeleteFile(list_path);
  int error = removed.dos_error();
  if (error == 0 || error == kFileNotFound || error == kPathNotFound) return;  // gone, or never made
  WarnLine("the request list could not be removed, and it holds the passwords a caller sent: " +
           removed.failure().Detail());
}

}  // namespace tolvex
