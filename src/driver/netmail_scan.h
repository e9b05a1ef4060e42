#pragma once
// The main loop: every message of the netmail folder in ascending number order, each
// number shown on the status line, each request addressed to the program answered.

#include <cstdint>

#include "msgstore/msg_header.h"

namespace tolvex {

// A message is a request when neither Received nor InTransit is set, its sender is not
// our own replies' "Tolvex 2.21" (in any case) and its addressee, in capitals, is
// exactly TOLVEX.
bool IsRequest(const MsgHeader& header);

// How many units of one request are answered; the rest get one reply that says so.
inline constexpr const char* kMaxNamesVariable = "TOLVEX_MAX_NAMES";
inline constexpr std::int32_t kDefaultMaxNames = 100;

void ScanNetmail();

}  // namespace tolvex
