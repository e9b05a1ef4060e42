#pragma once
// A request the program can read but not update (another user's file, a read-only one)
// is passed over like any message that cannot be opened, and so on every run. That much
// stays; the sysop is told, once per such request and run.

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"

namespace tolvex {

// Called with the header the scan read. An all-zero header is what an unopenable
// message reads as: when the message opens for reading and is a request, stderr says
// which request is skipped and why.
void WarnIfRequestSkipped(const Text255& folder, MsgNumber number, const MsgHeader& header_read);

}  // namespace tolvex
