#pragma once
// The main loop: every message of the netmail folder in ascending number order, each
// number shown on the status line, each request addressed to the program answered.

#include "msgstore/msg_header.h"

namespace tolvex {

// A message is a request when neither Received nor InTransit is set and its addressee,
// in capitals, is exactly TOLVEX.
bool IsRequest(const MsgHeader& header);

void ScanNetmail();

}  // namespace tolvex
