#include "request/held_request.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/diagnostics.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "msgstore/folder_numbers.h"
#include "msgstore/msg_listing.h"
#include "msgstore/msg_path.h"
#include "msgstore/msg_writer.h"
#include "platform/dir_search.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/interrupts.h"
#include "replies/reply_envelope.h"
#include "request/file_search.h"
#include "request/list_units.h"
#include "request/request_context.h"

namespace tolvex {
namespace {

constexpr std::string_view kHeldSuffix = ".held";
constexpr std::uint8_t kCr = 0x0D;

struct Held {
  RequestContext* context = nullptr;
  std::string host_folder;  // the netmail folder on the host
  std::string own_name;     // the request's name as found ("5.msg")
  std::string held_host;    // where it is held
};

Held g_held;  // the one request held now, for the early ends of the run
Text255 g_request_list;  // the run's request list

std::string BaseName(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

std::string FolderOf(const std::string& host_path) {
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

std::string RealPath(const std::string& host_path) {
  char resolved[PATH_MAX];
  return ::realpath(host_path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string Address(const MsgHeader& header) {
  return DecimalText(header.OrigZone) + ":" + DecimalText(header.OrigNet) + "/" +
         DecimalText(header.OrigNode) + "." + DecimalText(header.OrigPoint);
}

std::string Requester(const MsgHeader& header) {
  return EscapeRemoteText(header.FromUserName.View()) + " (" + Address(header) + ")";
}

// A name of the folder that stands for no message (in any letter case) is free.
bool NameIsFree(const std::string& host_folder, std::string_view name) {
  return platform::FindEntryIgnoringCase(host_folder, name).empty();
}

// Gives a held (or mistaken) file back to the folder by renaming it: under `name` when
// that is free in every letter case, else under the first free number. The new name, or
// empty when none could be had (errno-like reason in *reason).
std::string RenameIntoFolder(const Text255& dos_folder, const std::string& host_folder,
                             const std::string& from_host, const std::string& name, std::string* reason) {
  if (NameIsFree(host_folder, name)) {
    int error = platform::RenameWithoutReplacing(from_host, platform::JoinHostPath(host_folder, name));
    if (error == 0) return name;
    if (error != EEXIST) {
      *reason = std::strerror(error);
      return {};
    }
  }
  std::string placed;
  StoreOutcome outcome = StoreUnderFreeNumber(dos_folder, [&](MsgNumber number) {
    WriteOutcome written;
    // The number changes, the letter case of the name stays that of the program that
    // stored it.
    std::string candidate = DecimalText(number) + name.substr(name.size() < 4 ? 0 : name.size() - 4);
    int error = NameIsFree(host_folder, candidate)
                    ? platform::RenameWithoutReplacing(from_host, platform::JoinHostPath(host_folder, candidate))
                    : EEXIST;
    written.result = error == 0 ? WriteResult::kStored
                     : error == EEXIST ? WriteResult::kNumberTaken
                                       : WriteResult::kNotCreated;
    if (error != 0 && error != EEXIST) written.failure.reason = std::strerror(error);
    if (error == 0) placed = candidate;
    return written;
  });
  if (outcome.result != StoreResult::kStored) {
    *reason = outcome.result == StoreResult::kNoFreeNumber ? "no free message number" : outcome.failure.reason;
  }
  return placed;
}

// The file a symbolic link names, as folder (resolved) + "/" + name; the name itself
// need not exist. Empty for anything that is not a link.
std::string LinkTargetName(const std::string& host_link) {
  char target[PATH_MAX];
  ssize_t length = ::readlink(host_link.c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  std::string path(target, static_cast<std::size_t>(length));
  if (path[0] != '/') path = FolderOf(host_link) + "/" + path;
  std::string folder = RealPath(FolderOf(path));
  return folder.empty() ? std::string() : folder + "/" + BaseName(path);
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
  const std::string held_from_name = RealPath(FolderOf(held_from)) + "/" + BaseName(held_from);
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

void ClearHeld() { g_held = Held(); }

std::vector<std::string> ListLinesFrom(const std::string& list_bytes, std::int64_t offset, std::int64_t end) {
  std::vector<std::string> lines;
  for (ListLine& line : ListLinesBetween(list_bytes, offset, end)) lines.push_back(std::move(line.text));
  return lines;
}

void ReportNotPutBack(const MsgHeader& header, const std::string& why,
                      const std::vector<std::string>& lines) {
  WarnLine("request from " + Requester(header) + " could not be put back (" + why + "); it stays held as " +
           EscapeRemoteText(g_held.held_host, Backslashes::kKept));
  for (const std::string& line : lines) WarnLine("  not answered: " + EscapeRemoteText(line));
}

// Builds and stores what is left of the held request; true when it was put back (or
// nothing was left), so the held file may go.
bool PutBackRemainder() {
  const RequestContext& context = *g_held.context;
  const AnswerProgress& progress = context.Progress;
  const MsgHeader& header = *context.Request;
  std::int64_t from = progress.ReplyStored ? progress.UnitEnd : progress.UnitStart;
  const Text255& carried = progress.ReplyStored ? progress.PasswordAfter : progress.PasswordBefore;
  std::vector<std::string> lines = ListLinesFrom(context.Extracted.ListBytes, from, progress.ListEnd);
  if (lines.empty()) return true;  // every unit was answered
  CarryPasswordIntoFirstUnit(lines, carried);

  std::vector<std::uint8_t> bytes(kMsgHeaderSize);
  platform::RecordFile held;
  platform::IoStatus status = held.OpenForReading(g_held.held_host, kMsgHeaderSize);
  if (status.ok()) status = held.Read(bytes);
  if (!status.ok()) {
    ReportNotPutBack(header, status.failure().Detail(), lines);
    return false;
  }
  std::vector<std::uint8_t> body = PutBackBody(context.Extracted.Kludges, lines);
  bytes.insert(bytes.end(), body.begin(), body.end());

  const Text255& dos_folder = context.Run->NetmailFolder;
  std::string own_path = MsgFolderPrefix(dos_folder).Str() + g_held.own_name;
  std::string stored_name;
  platform::PublishOutcome own = platform::PublishNewFile(own_path, bytes, platform::WriteFailure::kReported);
  if (own.result == platform::PublishResult::kStored) {
    stored_name = g_held.own_name;
  } else if (own.result == platform::PublishResult::kNameTaken) {
    StoreOutcome outcome = StoreUnderFreeNumber(dos_folder, [&](MsgNumber number) {
      // A new number, in the letter case of the request's own name, as for its replies.
      WriteOutcome written = WriteMessageFile(dos_folder, number, bytes, platform::WriteFailure::kReported,
                                              MsgNameCaseOf(g_held.own_name));
      if (written.result == WriteResult::kStored) {
        stored_name = platform::SplitDosPath(written.path.View()).name;
      }
      return written;
    });
    if (outcome.result != StoreResult::kStored) {
      own.failure = outcome.failure;
      if (outcome.result == StoreResult::kNoFreeNumber) own.failure.reason = "no free message number";
    }
  }
  if (stored_name.empty()) {
    ReportNotPutBack(header, own.failure.Detail(), lines);
    return false;
  }
  WarnLine("request from " + Requester(header) + " put back as " + EscapeRemoteText(stored_name) +
           " with " + DecimalText(static_cast<std::int64_t>(lines.size())) + " lines");
  return true;
}

}  // namespace

void CarryPasswordIntoFirstUnit(std::vector<std::string>& lines, const Text255& carried) {
  if (carried.Empty() || lines.empty()) return;
  Text255 first = Text255::Cut(lines.front());
  Text255 name, password;
  if (SplitRequestLine(first, &name, &password)) return;  // the unit sets its own
  std::string line = "!" + carried.Str();
  // An empty first line already leaves the name to the next line; "!" + password does
  // the same and sets the password.
  if (lines.front().empty()) {
    lines.front() = line;
  } else {
    lines.insert(lines.begin(), line);
  }
}

std::vector<std::uint8_t> PutBackBody(const std::vector<std::string>& kludges,
                                      const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> body;
  for (const auto* group : {&kludges, &lines}) {
    for (const std::string& line : *group) {
      body.insert(body.end(), line.begin(), line.end());
      body.push_back(kCr);
    }
  }
  body.push_back(0);
  return body;
}

HoldOutcome HoldRequest(RequestContext& context) {
  const std::string& found = context.Extracted.HostPath;
  std::string host_folder = FolderOf(found);
  std::string own_name = BaseName(found);
  // A name that is a link to a message of the same folder: that message is the file,
  // and it is the one held, so that removing the link's target never loses the request.
  std::string source = found;
  struct stat link_status;
  if (::lstat(found.c_str(), &link_status) == 0 && S_ISLNK(link_status.st_mode)) {
    std::string target = RealPath(found);
    if (!target.empty() && FolderOf(target) == RealPath(host_folder)) source = target;
  }
  std::string held_host = platform::JoinHostPath(host_folder, own_name + std::string(kHeldSuffix));
  const Text255& netmail = context.Run->NetmailFolder;
  std::shared_ptr<const FolderNumbers> listed = CurrentFolderNumbers(netmail);
  if (int error = platform::RenameWithoutReplacing(source, held_host)) {
    RuntimeError(platform::DosErrorForErrno(error),
                 "hold request " + EscapeRemoteText(found, Backslashes::kKept) + " as " +
                     EscapeRemoteText(held_host, Backslashes::kKept) + ": " + std::strerror(error));
  }
  platform::FileIdentity now;
  if (!platform::HostFileIdentity(held_host, &now) || !(now == context.Extracted.Identity)) {
    // Another message took the name between the read and the rename: it goes back.
    std::string reason;
    std::string back = RenameIntoFolder(context.Run->NetmailFolder, host_folder, held_host,
                                        BaseName(source), &reason);
    if (back.empty()) {
      WarnLine("the message now named " + EscapeRemoteText(own_name) + " could not be given back (" + reason +
               "); it is " + EscapeRemoteText(held_host, Backslashes::kKept));
    }
    return HoldOutcome::kChanged;
  }
  if (source != found) platform::RemoveHostFile(found);  // the link; its target is held
  // A file of one name in a folder whose listing showed no link has no other name there.
  std::vector<std::string> others;
  if (source != found || now.links != 1 || listed->any_link) others = OtherNames(host_folder, held_host, source, now);
  for (const std::string& other : others) platform::RemoveHostFile(other);
  g_held = Held{&context, host_folder, own_name, held_host};
  return HoldOutcome::kHeld;
}

void ReleaseHeldRequest() {
  if (g_held.context == nullptr) return;
  platform::RemoveHostFile(g_held.held_host);
  ClearHeld();
}

void SetRunRequestList(const Text255& list_path) { g_request_list = list_path; }

void PutBackHeldRequest() {
  platform::SignalHold hold;  // what follows must not be cut short in its turn
  if (g_held.context != nullptr) {
    RequestContext& context = *g_held.context;
    if (!context.Progress.PendingCounts.empty()) WarnLine(context.Progress.PendingCounts);
    if (PutBackRemainder()) platform::RemoveHostFile(g_held.held_host);
    ClearHeld();
  }
  if (!g_request_list.Empty()) RemoveRequestList(g_request_list);
}

void RemoveRequestList(const Text255& list_path) {
  platform::IoStatus removed = platform::DeleteFile(list_path);
  int error = removed.dos_error();
  if (error == 0 || error == kFileNotFound || error == kPathNotFound) return;  // gone, or never made
  WarnLine("the request list could not be removed, and it holds the passwords a caller sent: " +
           removed.failure().Detail());
}

void PutBackLeftoverHeldRequests(const Text255& netmail_folder) {
  platform::ResolvedPath folder = platform::ResolveExisting(netmail_folder.View());
  if (!folder.ok) return;
  platform::DirectorySearch search;
  if (!search.Begin(folder.host + "/*.MSG" + std::string(kHeldSuffix), platform::EntryKinds::kRegularFiles)) {
    return;
  }
  std::vector<std::string> held;
  while (std::optional<platform::DirEntry> entry = search.Next()) held.push_back(entry->name);
  for (const std::string& name : held) {
    std::string own = name.substr(0, name.size() - kHeldSuffix.size());
    std::string reason;
    std::string back = RenameIntoFolder(netmail_folder, folder.host, platform::JoinHostPath(folder.host, name),
                                        own, &reason);
    if (back.empty()) {
      WarnLine("request held by an earlier run (" + EscapeRemoteText(name) + ") could not be put back: " + reason);
    } else {
      WarnLine("request held by an earlier run that did not finish is back as " + EscapeRemoteText(back) +
               "; its lines may be answered twice");
    }
  }
}

}  // namespace tolvex
