#pragma once
// What the file-attach and the failure reply share: the header addressed back to the
// requester, the progress line on the status line, and storing the finished reply under
// a free message number of the netmail folder.

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/bounded_text.h"
#include "msgstore/body_chunks.h"
#include "msgstore/msg_header.h"
#include "msgstore/msg_writer.h"
#include "platform/io_status.h"
#include "replies/date_stamp.h"
#include "replies/reply_target.h"

namespace tolvex {

inline constexpr std::string_view kReplySenderName = "Tolvex 2.21";
inline constexpr std::string_view kReplyFooter = "--- Tolvex 2.21";

// From "Tolvex 2.21" to the request's sender; zone, net and node exchanged, the sender's
// point as the destination point, our own point 0. subject is cut to 71 characters.
MsgHeader MakeReplyHeader(const MsgHeader& request, const Text255& subject,
                          std::uint16_t attribute, const DateStampText& stamp);

// Rewrites the status line in light red: lead_in, the requester's name and " ... ", with
// no line end, so that ShowReplyDone can finish it.
void ShowReplyStart(std::string_view lead_in, std::string_view requester_name);

// Where a new message went: stored under `number`, or not created there (failure says
// why), or every number is taken.
enum class StoreResult { kStored, kNotCreated, kNoFreeNumber };
struct StoreOutcome {
  StoreResult result = StoreResult::kNoFreeNumber;
  MsgNumber number = kNoMsgNumber;
  platform::IoFailure failure;
};

// The lowest number the run stores a message under: 1 is the tossers' high-water mark,
// and some tossers never scan 0 or 1.
inline constexpr MsgNumber kLowestStoredMsgNumber = 2;

// The numbering of everything the run stores: the number after the highest one in the
// folder at this moment, but at least 2 and above `above` (a reply's request: a tosser
// that scanned up to it never exports a message stored under it), then the next ones
// while they turn out taken; when none is left up to 32767, the lowest gap from 2 up.
// `write` stores at a given number and says whether it was stored, taken or could not be
// created; the first refusal to create ends the search.
StoreOutcome StoreUnderFreeNumber(const Text255& folder, const std::function<WriteOutcome(MsgNumber)>& write,
                                  MsgNumber above = kNoMsgNumber);

// Stores the reply by that numbering in the target's folder, above the target's request,
// never over an existing message, named in the target's letter case; then releases the
// body and gives the number taken. For a Linux tosser and mailer the body starts with the
// kludge lines, the header's addresses are theirs, and a reply to a point is not marked
// Hold (so that it is routed through its boss). A reply that cannot be stored ends the run.
MsgNumber StoreReply(const ReplyTarget& target, const MsgHeader& header, BodyChunks body);

// "Done!" behind the progress line, in the colour still in force.
void ShowReplyDone();

}  // namespace tolvex
