#include "msgstore/msg_numbering.h"

#include "msgstore/folder_numbers.h"

namespace tolvex {

// One walk of a listing with its early stops gives what FolderNumbers gives of it: the
// lowest as found up to a 1, the highest, and the smallest above n in any listing order.
MsgNumber LowestMsgNumber(MsgListing& listing) { return FolderNumbersOf(listing).lowest; }

MsgNumber HighestMsgNumber(MsgListing& listing) { return FolderNumbersOf(listing).highest; }

MsgNumber NextMsgNumberAbove(MsgListing& listing, MsgNumber n) { return FolderNumbersOf(listing).Above(n); }

MsgNumber LowestMsgNumber(const Text255& folder) { return CurrentFolderNumbers(folder)->lowest; }

MsgNumber HighestMsgNumber(const Text255& folder) { return CurrentFolderNumbers(folder)->highest; }

MsgNumber NextMsgNumberAbove(const Text255& folder, MsgNumber n) { return CurrentFolderNumbers(folder)->Above(n); }

}  // namespace tolvex
