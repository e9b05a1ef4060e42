#include "replies/file_attach_reply.h"

#include <optional>

#include "msgstore/body_chunks.h"
#include "replies/date_stamp.h"
#include "replies/file_description.h"
#include "replies/reply_envelope.h"

namespace tolvex {

Text255 FileAttachSubject(const AreaRecord& area, const Text255& requested_name) {
  Text255 subject = area.AreaPath();
  subject.Append('\\');
  subject.Append(requested_name);
  return subject;
}

MsgNumber WriteFileAttachReply(const Text255& requested_name, const AreaRecord& area,
                          const MsgHeader& request, const Text255& netmail_folder,
                          const Text255& file_base_folder, const Text255& area_text,
                          std::int32_t description_offset) {
  DateStampText stamp = DateStamp();
  ShowReplyStart(kFileAttachLeadIn, request.FromUserName.View());
  MsgHeader header = MakeReplyHeader(request, FileAttachSubject(area, requested_name),
                                     kFileAttachAttribute, stamp);
  // Reply bodies end their lines with CR alone, never CR LF.
  BodyChunks body =
      NewBodyChunks("Thank you for using Tolvex!\r\rDescription of your requested file:\r\r");
  if (std::optional<Text255> description =
          ReadFileDescription(file_base_folder, area_text, description_offset)) {
    AppendBodyText(body, *description);
  }
  Text255 closing = "\r\r";
  closing.Append(kReplyFooter);
  AppendBodyText(body, closing);
  MsgNumber stored = StoreReply(netmail_folder, header, std::move(body));
  ShowReplyDone();
  return stored;
}

}  // namespace tolvex
