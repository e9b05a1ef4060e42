#pragma once
// The hand-over from the scan: one request, from its extraction to its last reply.

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"

namespace tolvex {

struct RequestContext;
struct RunContext;

// Answers the request stored as `number` in the run's netmail folder, whose header the
// scan read: its lines go to the request list, the BBS files are opened, the request is
// deleted, and every line is answered.
void AnswerRequest(const RunContext& run, MsgNumber number, const MsgHeader& request);

// Answers the lines of the request list at list_path with the BBS files of the context
// open: identifies the requester, then searches and replies line by line, and closes the
// files. A list that cannot be opened ends the run with status 0.
void ProcessRequest(RequestContext& context, const Text255& list_path);

}  // namespace tolvex
