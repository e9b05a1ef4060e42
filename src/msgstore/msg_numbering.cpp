#include "msgstore/msg_numbering.h"

#include "msgstore/folder_numbers.h"

namespace tolvex {
namespace {

// The number of the next listed name that converts, or -1 at the end of the listing.
MsgNumber NextFoundMsgNumber(MsgListing& listing) {
  while (std::optional<std::string> name = listing.NextName()) {
    if (std::optional<MsgNumber> number = MsgNumberOfName(*name)) return *number;
  }
  return kNoMsgNumber;
}

}  // namespace

MsgNumber LowestMsgNumber(MsgListing& listing) {
  MsgNumber best = kNoMsgNumber;
  while (best != 1) {  // only 0 is lower, and it is seen only when listed before the 1
    MsgNumber n = NextFoundMsgNumber(listing);
    if (n == kNoMsgNumber) break;
    if (best == kNoMsgNumber || n < best) best = n;
  }
  return best;
}

MsgNumber HighestMsgNumber(MsgListing& listing) {
  MsgNumber best = kNoMsgNumber;
  for (MsgNumber n = NextFoundMsgNumber(listing); n != kNoMsgNumber;
       n = NextFoundMsgNumber(listing)) {
    if (n > best) best = n;
  }
  return best;
}

MsgNumber NextMsgNumberAbove(MsgListing& listing, MsgNumber n) {
  const MsgNumber stop = static_cast<MsgNumber>(n + 1);  // wraps for 32767 and is never met
  MsgNumber best = kNoMsgNumber;
  while (best != stop) {
    MsgNumber m = NextFoundMsgNumber(listing);
    if (m == kNoMsgNumber) break;
    if (m > n && (best == kNoMsgNumber || m < best)) best = m;
  }
  return best;
}

MsgNumber LowestMsgNumber(const Text255& folder) { return CurrentFolderNumbers(folder)->lowest; }

MsgNumber HighestMsgNumber(const Text255& folder) { return CurrentFolderNumbers(folder)->highest; }

MsgNumber NextMsgNumberAbove(const Text255& folder, MsgNumber n) {
  // The early stop at n + 1 gives the smallest number above n in any listing order.
  return CurrentFolderNumbers(folder)->Above(n);
}

}  // namespace tolvex
