#pragma once
// The reply to a requested name for which nothing is sent: "File Request Failed", local
// and held for pickup, naming the file and the possible reasons without telling which.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"
#include "replies/reply_target.h"

namespace tolvex {

inline constexpr std::string_view kFailureLeadIn = " \xFE Writing Failure Message to ";
inline constexpr std::string_view kFailureSubject = "File Request Failed";
inline constexpr std::uint16_t kFailureAttribute = kAttrLocal | kAttrHoldForPickup;  // 0x0300

// Stores the reply as the target says and gives its number. The name is quoted without
// any NUL it holds.
MsgNumber WriteFailureReply(const Text255& requested_name, const MsgHeader& request, const ReplyTarget& target);

// The same reply with another second text where the name and its two CRs stand: the
// reply about the names of a request beyond the most that are answered.
MsgNumber WriteFailureNotice(const Text255& second_text, const MsgHeader& request, const ReplyTarget& target);
// The same with the second text in pieces, one after another: the notice of a session
// request, which names every name of the session that was not answered.
MsgNumber WriteFailureNotice(std::span<const Text255> second_texts, const MsgHeader& request,
                             const ReplyTarget& target);

}  // namespace tolvex
