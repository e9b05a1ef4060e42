#include "replies/reply_envelope.h"

#include <optional>
#include <string>
#include <vector>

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

std::string ReplyName(const MsgHeader& header) {
  return "reply \"" + header.Subject.Str() + "\" to " + header.ToUserName.Str();
}

// true when stored, false when the number turned out to be taken. A message file that
// cannot be created ends the run here: the caller counts the delivery as soon as we
// return, and the request it answers is already deleted.
bool TryStoreAs(const Text255& folder, MsgNumber number, const MsgHeader& header,
                const BodyChunks& body) {
  WriteOutcome outcome = WriteMessage(folder, number, header, body);
  switch (outcome.result) {
    case WriteResult::kStored:
      return true;
    case WriteResult::kNumberTaken:
      return false;
    case WriteResult::kNotCreated:
      break;
  }
  int code = outcome.failure.dos_error != 0 ? outcome.failure.dos_error : kAccessDenied;
  RuntimeError(code, "cannot store " + ReplyName(header) + " as message " +
                         DecimalText(number) + ": " + outcome.failure.Detail());
}

// Another program may store a message between the listing and our link; its number is
// then taken, and the ones after it are tried in turn.
bool StoreAboveHighest(const Text255& folder, const MsgHeader& header, const BodyChunks& body) {
  for (int number = HighestMsgNumber(folder) + 1; number <= kLargestMsgNumber; ++number) {
    if (TryStoreAs(folder, static_cast<MsgNumber>(number), header, body)) return true;
  }
  return false;
}

// No number is left above the highest: the lowest free one from 2 up, from one listing,
// rechecked by the writer at the moment it links.
bool StoreInLowestGap(const Text255& folder, const MsgHeader& header, const BodyChunks& body) {
  std::vector<bool> present(kLargestMsgNumber + 1, false);
  {
    FolderMsgListing listing(folder);
    while (std::optional<std::string> name = listing.NextName()) {
      if (std::optional<MsgNumber> number = MsgNumberOfName(*name)) present[*number] = true;
    }
  }
  for (int number = kLowestReusedMsgNumber; number <= kLargestMsgNumber; ++number) {
    if (present[number]) continue;
    if (TryStoreAs(folder, static_cast<MsgNumber>(number), header, body)) return true;
  }
  return false;
}

}  // namespace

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

void StoreReply(const Text255& netmail_folder, const MsgHeader& header, BodyChunks body) {
  if (!StoreAboveHighest(netmail_folder, header, body) &&
      !StoreInLowestGap(netmail_folder, header, body)) {
    RuntimeError(kAccessDenied, "cannot store " + ReplyName(header) + ": no free message number in " +
                                    netmail_folder.Str());
  }
  FreeBodyChunks(body);
}

void ShowReplyDone() { WriteText("Done!"); }

}  // namespace tolvex
