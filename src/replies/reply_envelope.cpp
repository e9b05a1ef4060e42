#include "replies/reply_envelope.h"

#include <optional>
#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "console/status_console.h"
#include "msgstore/msg_listing.h"
#include "msgstore/msg_numbering.h"
#include "msgstore/msg_writer.h"

namespace tolvex {
namespace {

constexpr int kReplyColour = 12;  // light red

constexpr MsgNumber kLargestMsgNumber = 32767;
// Once the numbers have run out above, gaps are reused from 2 up. 0 and 1 stay alone:
// some tossers never scan them, and some keep a high-water mark in 1.MSG.
constexpr MsgNumber kLowestReusedMsgNumber = 2;

// For stderr: the requester's name came from a remote system, the subject holds the
// name the caller asked for; both go out escaped.
std::string ReplyName(const MsgHeader& header) {
  return "reply \"" + EscapeRemoteText(header.Subject.View(), Backslashes::kKept) + "\" to " +
         EscapeRemoteText(header.ToUserName.View());
}

// Ends the run for a reply that could not be stored: the caller counts the delivery as
// soon as we return.
[[noreturn]] void FailToStore(const Text255& folder, const MsgHeader& header, const StoreOutcome& outcome) {
  if (outcome.result == StoreResult::kNoFreeNumber) {
    RuntimeError(kAccessDenied, "cannot store " + ReplyName(header) + ": no free message number in " +
                                    EscapeRemoteText(folder.View(), Backslashes::kKept));
  }
  int code = outcome.failure.dos_error != 0 ? outcome.failure.dos_error : kAccessDenied;
  RuntimeError(code, "cannot store " + ReplyName(header) + " as message " +
                         DecimalText(outcome.number) + ": " + outcome.failure.Detail());
}

}  // namespace

StoreOutcome StoreUnderFreeNumber(const Text255& folder,
                                  const std::function<WriteOutcome(MsgNumber)>& write) {
  StoreOutcome outcome;
  auto attempt = [&](int number) {
    WriteOutcome written = write(static_cast<MsgNumber>(number));
    if (written.result == WriteResult::kNumberTaken) return false;
    outcome.number = static_cast<MsgNumber>(number);
    outcome.result = written.result == WriteResult::kStored ? StoreResult::kStored : StoreResult::kNotCreated;
    outcome.failure = std::move(written.failure);
    return true;
  };
  // Another program may store a message between the listing and our link; its number is
  // then taken, and the ones after it are tried in turn.
  for (int number = HighestMsgNumber(folder) + 1; number <= kLargestMsgNumber; ++number) {
    if (attempt(number)) return outcome;
  }
  // No number is left above the highest: the lowest free one from 2 up, from one
  // listing, rechecked by the writer at the moment it links.
  std::vector<bool> present(kLargestMsgNumber + 1, false);
  {
    FolderMsgListing listing(folder);
    while (std::optional<std::string> name = listing.NextName()) {
      if (std::optional<MsgNumber> number = MsgNumberOfName(*name)) present[*number] = true;
    }
  }
  for (int number = kLowestReusedMsgNumber; number <= kLargestMsgNumber; ++number) {
    if (!present[number] && attempt(number)) return outcome;
  }
  outcome.result = StoreResult::kNoFreeNumber;
  return outcome;
}

MsgHeader MakeReplyHeader(const MsgHeader& request, const Text255& subject,
                          std::uint16_t attribute, const DateStampText& stamp) {
  MsgHeader reply;
  reply.FromUserName.Assign(kReplySenderName);
  reply.ToUserName = request.FromUserName;
  reply.Subject.Assign(subject);  // cut to 71
  reply.DateTime = stamp;
  reply.DestNode = request.OrigNode;
  reply.OrigNode = request.DestNode;
  reply.OrigNet = request.DestNet;
  reply.DestNet = request.OrigNet;
  reply.DestZone = request.OrigZone;
  reply.OrigZone = request.DestZone;
  reply.DestPoint = request.OrigPoint;
  reply.OrigPoint = 0;  // the reply leaves from the node itself, whatever point was asked
  reply.Attribute = attribute;
  return reply;
}

void ShowReplyStart(std::string_view lead_in, std::string_view requester_name) {
  MoveCursor(1, kStatusLine);
  ClearToEndOfLine();
  SetForeground(kReplyColour);
  WriteText(lead_in);
  WriteText(requester_name);
  WriteText(" ... ");
}

MsgNumber StoreReply(const Text255& netmail_folder, const MsgHeader& header, BodyChunks body) {
  StoreOutcome outcome = StoreUnderFreeNumber(
      netmail_folder, [&](MsgNumber number) { return WriteMessage(netmail_folder, number, header, body); });
  if (outcome.result != StoreResult::kStored) FailToStore(netmail_folder, header, outcome);
  FreeBodyChunks(body);
  return outcome.number;
}

void ShowReplyDone() { WriteText("Done!"); }

}  // namespace tolvex
