#pragma once
// What the file-attach and the failure reply share: the header addressed back to the
// requester, the progress line on the status line, and storing the finished reply under
// a free message number of the netmail folder.

#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"
#include "msgstore/body_chunks.h"
#include "msgstore/msg_header.h"
#include "replies/date_stamp.h"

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

// Stores the reply under the number after the highest one in the folder at this moment,
// never over an existing message, then releases the body. A reply that cannot be stored
// ends the run.
void StoreReply(const Text255& netmail_folder, const MsgHeader& header, BodyChunks body);

// "Done!" behind the progress line, in the colour still in force.
void ShowReplyDone();

}  // namespace tolvex
