#pragma once
// Stores a new message under its number, never over another message and never visible
// half written: the whole file goes to a temporary name that no mail program lists, is
// synced, and only then takes its number, while no file of that number exists.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "msgstore/body_chunks.h"
#include "msgstore/msg_header.h"
#include "msgstore/msg_listing.h"
#include "msgstore/msg_path.h"
#include "platform/dos_file.h"
#include "platform/io_status.h"

namespace tolvex {

enum class WriteResult {
  kStored,       // the message is in place under its number
  kNumberTaken,  // a file of that number exists, in any letter case; nothing was written
  kNotCreated,   // no file could be created (missing folder, refused); see failure
};

struct WriteOutcome {
  WriteResult result = WriteResult::kNotCreated;
  platform::IoFailure failure;  // filled for kNotCreated
  Text255 path;                 // the message's DOS path, in the letter case it was given
};

// The file is the 190 header bytes, the text of every chunk in order, then one NUL. The
// header and body are only read. A failure while writing (a short write ends the run with
// 101) leaves no trace under any name. Leaves the record-file mode at deny-none.
// The name takes the case of the folder's highest message (PlanNewMessage).
WriteOutcome WriteMessage(const Text255& folder, MsgNumber number, const MsgHeader& header,
                          const BodyChunks& body);
// The name takes the case given, whatever the folder holds.
WriteOutcome WriteMessage(const Text255& folder, MsgNumber number, MsgNameCase name_case,
                          const MsgHeader& header, const BodyChunks& body);

// The same for the ready bytes of a message file. With kReported a failure while writing
// comes back as kNotCreated instead of ending the run. Without name_case the name takes the
// case of the folder's highest message.
WriteOutcome WriteMessageFile(const Text255& folder, MsgNumber number, std::span<const std::uint8_t> bytes,
                              platform::WriteFailure on_failure,
                              std::optional<MsgNameCase> name_case = std::nullopt);

// The file name ("12.MSG", "13.msg") of the message this process stored last, for the
// request log's line about it; empty before the first.
const std::string& LastStoredMessageName();

// What one listing of the folder says about storing message `number`. Linux tossers look
// only for names in their own case, DOS programs in any: a new name follows the case of
// the highest-numbered message when that one ends in exactly ".msg", else capitals. A
// number is taken when any listed name stands for it (13.msg and 13.MSG are one message).
struct NewMsgPlan {
  MsgNameCase name_case = MsgNameCase::kUpper;
  bool number_taken = false;
};
NewMsgPlan PlanNewMessage(MsgListing& listing, MsgNumber number);
struct FolderNumbers;
NewMsgPlan PlanNewMessage(const FolderNumbers& numbers, MsgNumber number);

// The bytes WriteMessage stores.
std::vector<std::uint8_t> MessageFileBytes(const MsgHeader& header, const BodyChunks& body);

}  // namespace tolvex
