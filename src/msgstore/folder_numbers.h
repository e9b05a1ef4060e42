#pragma once
// What one listing of a folder's message files says, as the numbering and the writer need
// it. The copy of it is kept while the folder provably has not changed (platform/reuse.h),
// and takes in the messages the run stores itself, so that a scan over a folder of k
// messages lists it about once, not k + 1 times.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"
#include "platform/reuse.h"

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
};

// The folder's numbers now: from the kept copy while the folder has not changed, else from
// a fresh listing. A folder that cannot be listed has none.
std::shared_ptr<const FolderNumbers> CurrentFolderNumbers(const Text255& folder);

// Where the folder's listing stands, taken just before the program changes the folder's
// names itself. From then on, what the kernel tells of the folder's names is noted, so that
// the program's own change can be told from any other; one of the notes below ends it.
struct FolderState {
  std::string key;
  std::string host_folder;
  platform::ContentStamp stamp;
  bool stamped = false;
  std::uint64_t look = 0;  // the change watch's look at the folder then
};
FolderState FolderStateNow(const Text255& folder);

// The program stored message `number` (its name in ".msg" when lower): when nothing else
// changed the folder since `before`, the kept copies take it in under the folder's new times.
void NoteOwnMessage(const FolderState& before, MsgNumber number, bool lower);
// The program removed (or renamed away) the message `number`, its only name, removing and
// adding the names given.
void NoteOwnRemoval(const FolderState& before, MsgNumber number, const std::vector<std::string>& removed,
                    const std::vector<std::string>& added);
// The program changed names in the folder that are no message's (its held request).
void NoteOwnOtherChange(const FolderState& before, const std::vector<std::string>& removed,
                        const std::vector<std::string>& added);

}  // namespace tolvex
