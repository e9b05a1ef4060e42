#pragma once
// `tolvex --srif FILE`: answers the files a calling system asks for in its binkd session.
// The mailer hands over an SRIF file naming the request it received and the list it will
// send from; the names are answered from the file database as a netmail request's are,
// the files are listed and counted, and what was not answered is told in one notice.
// Nothing goes to the console or to standard output: the mailer's session is waiting.

#include <optional>
#include <string>
#include <string_view>

#include "replies/reply_addresses.h"

#include "driver/srif_settings.h"

namespace tolvex {

// Exit statuses besides 0 and the failure convention's.
inline constexpr int kExitSrifUnusable = 65;          // the SRIF file lacks what a run needs
inline constexpr int kExitRequestListUnreadable = 66;  // an empty list was written

// "2:280/12.3@fidonet" as an address: the domain left off, a missing point 0. None when
// it is not zone:net/node[.point].
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);

// The whole run; the result is the exit status.
int RunSessionRequest(const std::string& srif_path, const SrifSettings& settings);

}  // namespace tolvex
