#pragma once
// The hand-over from the scan: one request, from its extraction to its last reply.

#include <string>
#include <string_view>

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"
#include "platform/dos_file.h"

namespace tolvex {

struct RequestContext;
struct RunContext;

// Answers the request stored as `number` in the run's netmail folder, whose header the
// scan read from the file `read`: its lines go to the request list, the list and the BBS
// files are opened, the request is held, every line is answered, and the held request
// goes. A request still being written is left; a list that cannot be opened, or a file
// that changed under the name meanwhile, ends the run with status 0, the request in place.
// `name`, when not empty, is the exact name it is stored under (one of several spellings
// of its number).
void AnswerRequest(const RunContext& run, MsgNumber number, std::string_view name, const MsgHeader& request,
                   const platform::FileIdentity& read);

// Answers a request an earlier run left held at held_host (its journal read as
// `journal`), from where that run stopped; the held files go once it is answered.
struct JournalState;
void ResumeHeldRequest(const RunContext& run, const std::string& held_host, const JournalState& journal);

// Answers the lines of the open request list with the BBS files of the context open:
// identifies the requester, then searches and replies line by line, and closes the files.
void ProcessRequest(RequestContext& context);

}  // namespace tolvex
