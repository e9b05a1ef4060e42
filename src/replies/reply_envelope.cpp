#include "replies/reply_envelope.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "console/status_console.h"
#include "msgstore/folder_numbers.h"
#include "msgstore/msg_listing.h"
#include "msgstore/msg_numbering.h"
#include "msgstore/msg_writer.h"
#include "replies/reply_kludges.h"

namespace tolvex {
namespace {

constexpr int kReplyColour = 12;  // light red

constexpr MsgNumber kLargestMsgNumber = 32767;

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

// The kludge lines first, then the reply's own text unchanged.
BodyChunks WithKludgeLines(const std::string& lines, const BodyChunks& body) {
  BodyChunks joined = NewBodyChunks("");
  for (std::size_t at = 0; at < lines.size(); at += BodyChunks::kChunkCapacity) {
    AppendBodyText(joined, Text255::Cut(std::string_view(lines).substr(at, BodyChunks::kChunkCapacity)));
  }
  for (std::string_view text : body) AppendBodyText(joined, Text255::Cut(text));
  return joined;
}

// The header's words say what the kludge lines say, so the two never disagree. A reply to
// a point goes without Hold: a Linux tosser routes only such netmail, so only then does it
// reach the point through its boss (which keeps it on hold there when told to), instead of
// waiting in the point's own outbound for a call that never comes.
void Address(MsgHeader& header, const ReplyAddresses& addresses) {
  if (addresses.Requester.Point != 0) header.Attribute &= static_cast<std::uint16_t>(~kAttrHoldForPickup);
  header.DestZone = addresses.Requester.Zone;
  header.DestNet = addresses.Requester.Net;
  header.DestNode = addresses.Requester.Node;
  header.DestPoint = addresses.Requester.Point;
  header.OrigZone = addresses.Ours.Zone;
  header.OrigNet = addresses.Ours.Net;
  header.OrigNode = addresses.Ours.Node;
  header.OrigPoint = 0;
}

}  // namespace

StoreOutcome StoreUnderFreeNumber(const Text255& folder, const std::function<WriteOutcome(MsgNumber)>& write,
                                  MsgNumber above) {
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
  const int first = std::max({HighestMsgNumber(folder) + 1, int{kLowestStoredMsgNumber}, above + 1});
  for (int number = first; number <= kLargestMsgNumber; ++number) {
    if (attempt(number)) return outcome;
  }
  // No number is left above the highest: the lowest free one from 2 up (below the
  // request's too), from one listing, rechecked by the writer at the moment it links.
  std::shared_ptr<const FolderNumbers> present = CurrentFolderNumbers(folder);
  for (int number = kLowestStoredMsgNumber; number <= kLargestMsgNumber; ++number) {
    if (!present->Has(static_cast<MsgNumber>(number)) && attempt(number)) return outcome;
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

MsgNumber StoreReply(const ReplyTarget& target, const MsgHeader& reply_header, BodyChunks body) {
  MsgHeader header = reply_header;
  if (target.LinuxMailer) {
    const LinuxMailerReplies& linux_mailer = *target.LinuxMailer;
    Address(header, linux_mailer.Addresses);
    std::string lines =
        ReplyKludgeLines(linux_mailer.Addresses, linux_mailer.Serials->Next(), linux_mailer.RequestMsgId);
    body = WithKludgeLines(lines, body);
  }
  const Text255& folder = target.NetmailFolder;
  StoreOutcome outcome = StoreUnderFreeNumber(
      folder,
      [&](MsgNumber number) {
        // The request's own number stays its own while it is held, so that what is left
        // of it always goes back under its own name: no reply takes it, even when it is
        // the only number free.
        if (number == target.RequestNumber) return WriteOutcome{WriteResult::kNumberTaken, {}, {}};
        if (target.BeforeStore) target.BeforeStore(number);
        return WriteMessage(folder, number, target.NameCase, header, body);
      },
      target.RequestNumber);
  if (outcome.result != StoreResult::kStored) FailToStore(folder, header, outcome);
  FreeBodyChunks(body);
  return outcome.number;
}

void ShowReplyDone() { WriteText("Done!"); }

}  // namespace tolvex
