#pragma once
// Where and how a reply is stored: the folder, the number it must stay above, the letter
// case of its name and, for a board whose mail leaves through a Linux tosser and mailer,
// what its kludge lines say. Built once per request and handed to every reply.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"
#include "msgstore/msg_path.h"
#include "replies/msgid_serial.h"
#include "replies/reply_addresses.h"

namespace tolvex {

struct LinuxMailerReplies {
  ReplyAddresses Addresses;
  std::string RequestMsgId;          // empty when the request carried none
  MsgIdSerials* Serials = nullptr;   // the run's, shared by all its requests
};

struct ReplyTarget {
  Text255 NetmailFolder;
  // The tosser that scanned up to the request's number never exports a message stored
  // under it or below, so replies go above it.
  MsgNumber RequestNumber = kNoMsgNumber;
  // That of the request's name: the program that tossed the request exports the reply.
  // For a Linux mailer always lower case, the one spelling its tosser exports.
  MsgNameCase NameCase = MsgNameCase::kUpper;
  std::optional<LinuxMailerReplies> LinuxMailer;  // none: replies as the DOS mailer takes them
  // Told each number a reply is about to be stored under, before it is (the journal of
  // the request records it); none: nothing is told.
  std::function<void(MsgNumber)> BeforeStore;
};

// The target for the replies to the request stored as request_number under the host
// name request_file (its extension's case is what counts). linux_mailer_serials: the
// run's serials when replies go out through a Linux tosser and mailer, else null.
ReplyTarget MakeReplyTarget(const Text255& netmail_folder, MsgNumber request_number,
                            std::string_view request_file, const MsgHeader& request,
                            const std::vector<std::string>& request_kludges,
                            MsgIdSerials* linux_mailer_serials);

}  // namespace tolvex
