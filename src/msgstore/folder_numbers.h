#pragma once
// What one listing of a folder's message files says, as the numbering and the writer need
// it. The run's memory keeps it with the folder's listing while the folder provably has
// not changed, and takes in the messages the run stores itself, so that a scan over a
// folder of k messages lists it about once, not k + 1 times.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"
#include "msgstore/msg_listing.h"

namespace tolvex {

struct FolderNumbers {
  // The lowest number as a walk of the listing in its order finds it: it stops at 1, so a
  // 0 listed after a 1 is not seen.
  MsgNumber lowest = kNoMsgNumber;
  std::vector<MsgNumber> numbers;  // every number listed, ascending, each once
  MsgNumber highest = kNoMsgNumber;
  bool highest_lower = false;  // a name of the highest number ends in exactly ".msg"
  bool any_link = false;       // an entry of the pattern may be a symbolic link
  bool shared_number = false;  // some number is listed under more than one name

  bool Has(MsgNumber number) const;
  // The smallest number above n, or -1.
  MsgNumber Above(MsgNumber n) const;

  // Building from a listing: each message name in the order listed, then Finish.
  void TakeListed(std::string_view name);
  void Finish();
  // The run's own message stored or removed, taken into a finished copy; false where the
  // copy cannot tell the outcome (the lowest, the highest or a shared number removed).
  bool TakeInOwn(std::string_view name);
  bool TakeOutOwn(std::string_view name);

 private:
  bool lowest_settled_ = false;
};

// The numbers of one listing, read through.
FolderNumbers FolderNumbersOf(MsgListing& listing);

// The folder's numbers now: kept by the run's memory while the folder has not changed,
// else from a fresh listing. A folder that cannot be listed has none.
std::shared_ptr<const FolderNumbers> CurrentFolderNumbers(const Text255& folder);

}  // namespace tolvex
