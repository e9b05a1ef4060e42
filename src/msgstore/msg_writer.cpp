/*
 * Turns a header and body into the bytes of one message file and stores them under a number. Both
 * WriteMessage overloads build the bytes first and pass them to WriteMessageFile, which checks the
 * number against the folder, settles the letter case and publishes. Only a successful publish
 * changes the remembered last name.
 */
#include "msgstore/msg_writer.h"

#include "msgstore/folder_numbers.h"

#include <optional>

#include "common/record_file_open_mode.h"
#include "common/text_helpers.h"
#include "platform/dos_file.h"

namespace tolvex {
namespace {

std::string g_last_stored;

}  // namespace

// Refers to the global itself, so a later store changes what the caller sees; copy it to keep a
// name.
const std::string& LastStoredMessageName() { return g_last_stored; }

NewMsgPlan PlanNewMessage(const FolderNumbers& numbers, MsgNumber number) {
  NewMsgPlan plan;
  plan.number_taken = numbers.Has(number);
  plan.name_case = numbers.highest_lower ? MsgNameCase::kLower : MsgNameCase::kUpper;
  return plan;
}

NewMsgPlan PlanNewMessage(MsgListing& listing, MsgNumber number) {
  return PlanNewMessage(FolderNumbersOf(listing), number);
}

std::vector<std::uint8_t> MessageFileBytes(const MsgHeader& header, const BodyChunks& body) {
  std::vector<std::uint8_t> bytes;
  // Room for header, text and closing NUL, so the inserts need not reallocate: 100 text bytes give
  // 190 + 100 + 1 = 291.
  bytes.reserve(kMsgHeaderSize + body.TextLength() + 1);
  auto encoded = EncodeMsgHeader(header);
  bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  for (std::string_view text : body) bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

WriteOutcome WriteMessageFile(const Text255& folder, MsgNumber number, std::span<const std::uint8_t> bytes,
                              platform::WriteFailure on_failure, std::optional<MsgNameCase> name_case) {
  SetRecordFileOpenModeDenyNone();
  NewMsgPlan plan = PlanNewMessage(*CurrentFolderNumbers(folder), number);
  // Replaces only the case; number_taken stands, so asking for 13.msg does not get past an
  // existing 13.MSG.
  if (name_case) plan.name_case = *name_case;
  WriteOutcome outcome;
  if (plan.number_taken) {
    outcome.result = WriteResult::kNumberTaken;
    // The path is still empty here, while a name found taken during publishing comes back with it
    // filled.
    return outcome;
  }
  Text255 path = MsgFilePath(folder, number, plan.name_case);
  outcome.path = path;
  // Publishing checks the name again at the moment it links, so a message that another
  // program stored meanwhile is not replaced either.
  platform::PublishOutcome published = platform::PublishNewFile(path.View(), bytes, on_failure);
  switch (published.result) {
    case platform::PublishResult::kStored:
      outcome.result = WriteResult::kStored;
      g_last_stored = DecimalText(number) + (plan.name_case == MsgNameCase::kLower ? ".msg" : ".MSG");
      break;
    case platform::PublishResult::kNameTaken:
      outcome.result = WriteResult::kNumberTaken;
      break;
    case platform::PublishResult::kNotCreated:
      outcome.result = WriteResult::kNotCreated;
      // Under kReported this also carries a failed write, not only a failed create.
      outcome.failure = std::move(published.failure);
      break;
  }
  return outcome;
}

WriteOutcome WriteMessage(const Text255& folder, MsgNumber number, const MsgHeader& header,
                          const BodyChunks& body) {
  std::vector<std::uint8_t> bytes = MessageFileBytes(header, body);
  // With kEndsRun a write failure does not return, so kNotCreated here means that no file could be
  // created.
  return WriteMessageFile(folder, number, bytes, platform::WriteFailure::kEndsRun);
}

WriteOutcome WriteMessage(const Text255& folder, MsgNumber number, MsgNameCase name_case,
                          const MsgHeader& header, const BodyChunks& body) {
  std::vector<std::uint8_t> bytes = MessageFileBytes(header, body);
  return WriteMessageFile(folder, number, bytes, platform::WriteFailure::kEndsRun, name_case);
}

}  // namespace tolvex
