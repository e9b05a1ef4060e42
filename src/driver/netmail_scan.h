#pragma once
// The main loop: every message of the netmail folder in ascending number order, each
// number shown on the status line, each request addressed to the program answered.

#include "msgstore/msg_header.h"

namespace tolvex {

// The header of the message being visited; for a request the only copy left once the
// request file is deleted.
MsgHeader& CurrentHeader();

// A message is a request when neither Received nor InTransit is set and its addressee,
// in capitals, is exactly TOLVEX.
bool IsRequest(const MsgHeader& header);

// The request list of the run's task: "TEMP" + TaskSuffix + ".$$$" in the current folder.
Text255 RequestListPath();

void ScanNetmail();

}  // namespace tolvex
