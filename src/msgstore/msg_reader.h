#pragma once
// Reads a stored message whole: its header and every byte of its body, NULs dropped.

#include <optional>
#include <string_view>

#include "common/bounded_text.h"
#include "msgstore/body_chunks.h"
#include "msgstore/msg_header.h"
#include "platform/dos_file.h"

namespace tolvex {

// Fills header and body from message `number` of folder. A message that cannot be opened
// (missing, read-only, a folder) or is shorter than a header reads as an all-zero header
// and an empty body, with nothing reported, so the scan just finds no request in it. A
// read or close error ends the run. The body the variable held before is released.
// Leaves the record-file mode at deny-none.
// identity, when given, is the file read (left as it was when none could be read).
void ReadMessage(const Text255& folder, MsgNumber number, MsgHeader* header, BodyChunks* body,
                 platform::FileIdentity* identity = nullptr);

// The same for the header alone, for a scan that needs no body: the body is not read, so
// it costs nothing however long it is, and a read error in it cannot end the run.
void ReadMessageHeader(const Text255& folder, MsgNumber number, MsgHeader* header,
                       platform::FileIdentity* identity = nullptr);

// The same for the message stored under exactly the name `name` ("5.msg"), for a folder
// that holds one number under more than one spelling: a name spelled exactly is found
// before any other spelling of it.
void ReadMessageHeaderNamed(const Text255& folder, std::string_view name, MsgHeader* header,
                            platform::FileIdentity* identity = nullptr);

// The header of message `number` as a reader that only looks sees it: opened for reading
// alone, so a message the program may not update still shows what it is. None when it is
// not a regular file, cannot be opened or read, or is shorter than a header; never ends
// the run.
std::optional<MsgHeader> PeekMessageHeader(const Text255& folder, MsgNumber number);

}  // namespace tolvex
