#include "replies/file_attach_reply.h"

#include <optional>
#include <string>

#include "common/diagnostics.h"
#include "msgstore/body_chunks.h"
#include "platform/dos_path.h"
#include "replies/date_stamp.h"
#include "replies/file_description.h"
#include "replies/reply_envelope.h"

namespace tolvex {
namespace {

// What the subject holds at most.
constexpr std::size_t kSubjectCapacity = kSubjectWidth - 1;

}  // namespace

Text255 FileAttachSubject(const AreaRecord& area, const Text255& requested_name) {
  Text255 subject = area.AreaPath();
  subject.Append('\\');
  subject.Append(requested_name);
  return subject;
}

Text255 LinuxMailerSubject(const Text255& dos_path, std::string_view requester_name) {
  const std::string reply = "file-attach reply to " + EscapeRemoteText(requester_name) + ": " +
                            EscapeRemoteText(dos_path.View(), Backslashes::kKept);
  platform::ResolvedPath file = platform::ResolveExistingFile(dos_path.View(), platform::Proof::kThisRequest);
  if (!file.ok) {
    WarnLine(reply + ": no such file on this system (" + EscapeRemoteText(file.host, Backslashes::kKept) +
             ": " + file.reason + "); its subject keeps the DOS path");
    return dos_path;
  }
  if (file.host.size() > kSubjectCapacity) {
    WarnLine(reply + ": its host path " + EscapeRemoteText(file.host, Backslashes::kKept) + " has " +
             std::to_string(file.host.size()) + " characters, more than the subject's " +
             std::to_string(kSubjectCapacity) + "; its subject keeps the DOS path");
    return dos_path;
  }
  return Text255::Cut(file.host);
}

MsgNumber WriteFileAttachReply(const Text255& requested_name, const AreaRecord& area,
                               const MsgHeader& request, const ReplyTarget& target,
                               const Text255& file_base_folder, const Text255& area_text,
                               std::int32_t description_offset) {
  DateStampText stamp = DateStamp();
  ShowReplyStart(kFileAttachLeadIn, request.FromUserName.View());
  Text255 subject = FileAttachSubject(area, requested_name);
  if (target.LinuxMailer) subject = LinuxMailerSubject(subject, request.FromUserName.View());
  MsgHeader header = MakeReplyHeader(request, subject, kFileAttachAttribute, stamp);
  // Reply bodies end their lines with CR alone, never CR LF.
  BodyChunks body =
      NewBodyChunks("Thank you for using Tolvex!\r\rDescription of your requested file:\r\r");
  // Without a description the heading is followed directly by the footer; an empty description
  // gives the same body.
  if (std::optional<Text255> description =
          ReadFileDescription(file_base_folder, area_text, description_offset)) {
    AppendBodyText(body, *description);
  }
  Text255 closing = "\r\r";
  closing.Append(kReplyFooter);
  AppendBodyText(body, closing);
  // StoreReply ends the run when it fails, so "Done!" appears only behind a stored reply.
  MsgNumber stored = StoreReply(target, header, std::move(body));
  ShowReplyDone();
  return stored;
}

}  // namespace tolvex
