#pragma once
// Who sent the request: the BBS account whose name is the sender's and whose password
// check value is that of the request's subject, in capitals. The request then runs under
// the account's level, else under the default level of the command line.

#include <cstdint>

#include "request/request_context.h"

namespace tolvex {

// Scans USERS.BBS (open in the context) from its start; the first match wins. Shows the
// scan and its result on the status line.
void IdentifyRequester(RequestContext& context, std::int32_t default_security);

}  // namespace tolvex
