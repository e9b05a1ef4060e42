#include <cerrno>
#include <cstring>

#include "common/diagnostics.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "msgstore/msg_header.h"
#include "msgstore/msg_path.h"
#include "msgstore/msg_writer.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/host_files.h"
#include "platform/interrupts.h"
#include "replies/reply_envelope.h"
#include "request/file_search.h"
#include "request/held_request.h"
#include "request/held_state.h"
#include "request/list_units.h"
#include "request/request_context.h"

namespace tolvex {
namespace {

constexpr std::uint8_t kCr = 0x0D;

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

std::vector<std::string> ListLinesFrom(const std::string& list_bytes, std::int64_t offset, std::int64_t end) {
  std::vector<std::string> lines;
  for (ListLine& line : ListLinesBetween(list_bytes, offset, end)) lines.push_back(std::move(line.text));
  return lines;
}

void ReportNotPutBack(const MsgHeader& header, const std::string& why, const std::vector<std::string>& lines) {
  WarnLine("request from " + Requester(header) + " could not be put back (" + why + "); it stays held as " +
           EscapeRemoteText(CurrentHeld().held_host, Backslashes::kKept) +
           ", and the next run answers what is left of it");
  for (const std::string& line : lines) WarnLine("  not answered: " + EscapeRemoteText(line));
}

// Builds and stores what is left of the held request; true when it was put back (or
// nothing was left), so the held file may go. The bytes go into the room reserved when
// the request was held, which is then renamed into place: no new room is needed.
bool PutBackRemainder() {
  Held& held = CurrentHeld();
  const RequestContext& context = *held.context;
  const AnswerProgress& progress = context.Progress;
  const MsgHeader& header = *context.Request;
  std::int64_t from = progress.ReplyStored ? progress.UnitEnd : progress.UnitStart;
  const Text255& carried = progress.ReplyStored ? progress.PasswordAfter : progress.PasswordBefore;
  std::vector<std::string> lines = ListLinesFrom(context.Extracted.ListBytes, from, progress.ListEnd);
  if (lines.empty()) return true;  // every unit was answered
  CarryPasswordIntoFirstUnit(lines, carried);

  std::vector<std::uint8_t> bytes(kMsgHeaderSize);
  platform::RecordFile original;
  platform::IoStatus status = original.OpenForReading(held.held_host, kMsgHeaderSize);
  if (status.ok()) status = original.Read(bytes);
  original.Close().Ignore();
  if (!status.ok()) {
    ReportNotPutBack(header, status.failure().Detail(), lines);
    return false;
  }
  std::vector<std::uint8_t> body = PutBackBody(context.Extracted.Kludges, lines);
  bytes.insert(bytes.end(), body.begin(), body.end());

  if (int error = platform::RewriteHostFile(held.room_host, bytes)) {
    ReportNotPutBack(header, "write " + EscapeRemoteText(held.room_host, Backslashes::kKept) + ": " +
                                 std::strerror(error),
                     lines);
    return false;
  }
  // Said before the room goes into place, so that a later run that finds the room gone
  // knows the request is back, however this run ends from here.
  if (held.journal.IsOpen()) {
    if (int error = held.journal.Backed()) {
      ReportNotPutBack(header, "write " + EscapeRemoteText(held.journal.HostPath(), Backslashes::kKept) + ": " +
                                   std::strerror(error),
                       lines);
      return false;
    }
  }
  std::string reason;
  std::string stored = RenameIntoFolder(context.Run->NetmailFolder, held.host_folder, held.room_host,
                                        held.own_name, &reason);
  if (stored.empty()) {
    ReportNotPutBack(header, reason, lines);
    return false;
  }
  platform::SyncHostFolder(held.host_folder);
  WarnLine("request from " + Requester(header) + " put back as " + EscapeRemoteText(stored) + " with " +
           DecimalText(static_cast<std::int64_t>(lines.size())) + " lines");
  return true;
}

}  // namespace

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

void PutBackHeldRequest() {
  platform::SignalHold hold;  // what follows must not be cut short in its turn
  Held& held = CurrentHeld();
  if (held.context != nullptr) {
    RequestContext& context = *held.context;
    if (!context.Progress.PendingCounts.empty()) WarnLine(context.Progress.PendingCounts);
    std::string held_host = held.held_host;
    const bool put_back = PutBackRemainder();
    ClearHeld();  // a failure from here on ends the run with nothing more to put back
    if (put_back) {
      // The room went into place; the held file goes first, then its journal.
      if (platform::DeleteHostFile(held_host) == 0) {
        platform::SyncHostFolder(FolderNameOf(held_host));
        platform::DeleteHostFile(JournalPathOf(held_host));
        platform::DeleteHostFile(RoomPathOf(held_host));
        platform::SyncHostFolder(FolderNameOf(held_host));
      }
    }
  }
  if (!RunRequestList().Empty()) RemoveRequestList(RunRequestList());
}

}  // namespace tolvex
