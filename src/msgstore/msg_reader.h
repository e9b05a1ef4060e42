#pragma once
// Reads a stored message whole: its header and every byte of its body, NULs dropped.

#include "common/bounded_text.h"
#include "msgstore/body_chunks.h"
#include "msgstore/msg_header.h"

namespace tolvex {

// Fills header and body from message `number` of folder. A message that cannot be opened
// (missing, read-only, a folder) or is shorter than a header reads as an all-zero header
// and an empty body, with nothing reported, so the scan just finds no request in it. A
// read or close error ends the run. The body the variable held before is released.
// Leaves the record-file mode at deny-none.
void ReadMessage(const Text255& folder, MsgNumber number, MsgHeader* header, BodyChunks* body);

}  // namespace tolvex
