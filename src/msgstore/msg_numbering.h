#pragma once
// The numbers of the messages in a folder, as a fresh listing would give them at every
// call (the run's memory keeps the folder's numbers only while they provably stand), so
// messages written or deleted earlier in the run are always seen. A folder that is missing
// or holds no message gives -1 from all three.

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"
#include "msgstore/msg_listing.h"

namespace tolvex {

// The lowest number, or -1. Stops as soon as it has seen 1, so a 0.MSG listed after 1.MSG
// is not seen.
MsgNumber LowestMsgNumber(const Text255& folder);
// The highest number, or -1.
MsgNumber HighestMsgNumber(const Text255& folder);
// The smallest number above n, or -1. Stops as soon as it has seen n + 1 (in 16 bits: for
// 32767 that is -32768, never seen).
MsgNumber NextMsgNumberAbove(const Text255& folder, MsgNumber n);

// The same over a listing given, as FolderNumbersOf reads it.
MsgNumber LowestMsgNumber(MsgListing& listing);
MsgNumber HighestMsgNumber(MsgListing& listing);
MsgNumber NextMsgNumberAbove(MsgListing& listing, MsgNumber n);

}  // namespace tolvex
