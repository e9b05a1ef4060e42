#include "replies/failure_reply.h"

#include "msgstore/body_chunks.h"
#include "replies/date_stamp.h"
#include "replies/reply_envelope.h"

namespace tolvex {
namespace {

// As wide as "Possible reasons include: ", so every reason starts in column 27.
constexpr std::string_view kReasonIndent = "                          ";

Text255 Joined(std::string_view a, std::string_view b, std::string_view c = "") {
  Text255 text = Text255::Cut(a);
  text.Append(b);
  text.Append(c);
  return text;
}

}  // namespace

MsgNumber WriteFailureReply(const Text255& requested_name, const MsgHeader& request, const ReplyTarget& target) {
  // A NUL of the requester's line would end the quoted text for many readers: it goes.
  Text255 name;
  for (char c : requested_name.View()) {
    if (c != '\0') name.Append(c);
  }
  return WriteFailureNotice(Joined(name, "\r\r"), request, target);
}

MsgNumber WriteFailureNotice(const Text255& second_text, const MsgHeader& request, const ReplyTarget& target) {
  return WriteFailureNotice(std::span<const Text255>(&second_text, 1), request, target);
}

MsgNumber WriteFailureNotice(std::span<const Text255> second_texts, const MsgHeader& request,
                             const ReplyTarget& target) {
  DateStampText stamp = DateStamp();
  ShowReplyStart(kFailureLeadIn, request.FromUserName.View());
  MsgHeader header = MakeReplyHeader(request, Text255::Cut(kFailureSubject), kFailureAttribute, stamp);
  // Lines end with CR alone. Each piece is one text of at most 255 characters, so a name
  // of 254 or 255 characters loses the CRs that follow it.
  BodyChunks body = NewBodyChunks(
      "Thank you for using Tolvex!\r\rUnfortunately, Tolvex was unable to send:\r\r");
  for (const Text255& text : second_texts) AppendBodyText(body, text);
  AppendBodyText(body, "Possible reasons include: File not found\r");
  AppendBodyText(body, Joined(kReasonIndent, "Insufficient security level\r"));
  AppendBodyText(body, Joined(kReasonIndent, "Password invalid on password protected file\r"));
  AppendBodyText(body, Joined(kReasonIndent, "File marked as unavailable"));
  AppendBodyText(body, Joined("\r\r", kReplyFooter));
  MsgNumber stored = StoreReply(target, header, std::move(body));
  ShowReplyDone();
  return stored;
}

}  // namespace tolvex
