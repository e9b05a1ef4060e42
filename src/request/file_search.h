#pragma once
// Answers every line of a request list: the requested name (and a password after "!")
// is looked up in the file areas the request's level permits; a file that may go is sent
// with a file-attach reply and counted, and a name for which nothing went gets a failure
// reply.

#include "common/bounded_text.h"
#include "request/request_context.h"

namespace tolvex {

// Where a line's "!" may stand: only within its first 13 characters.
inline constexpr std::size_t kPasswordWindow = 13;

// Splits a request line at its first "!" within the window. Returns false when there is
// none there; the name is then the whole line and the password is left as it was.
bool SplitRequestLine(const Text255& line, Text255* name, Text255* password);

// Header flags that keep a file from being delivered, and the one that counts a delivery
// without sending anything.
inline constexpr std::uint8_t kFlagBlockedA = 0x01, kFlagBlockedB = 0x08, kFlagNoAttach = 0x20;

void AnswerRequestLines(RequestContext& context);

}  // namespace tolvex
