/*
 * Works out why a message header came back blank: repeats the open to get the failure's detail,
 * then peeks at the header to see whether a request was passed over.
 */
#include "driver/skipped_request.h"

#include <optional>

#include "common/diagnostics.h"
#include "common/text_helpers.h"
#include "driver/netmail_scan.h"
#include "msgstore/msg_path.h"
#include "msgstore/msg_reader.h"
#include "platform/dos_file.h"
#include "request/request_log_lines.h"

namespace tolvex {

void WarnIfRequestSkipped(const Text255& folder, MsgNumber number, const MsgHeader& header_read) {
  if (!(header_read == MsgHeader())) return;
  Text255 path = MsgFilePath(folder, number);
  platform::RecordFile file;
  platform::IoStatus opened = file.Open(path.View(), 1);
  if (opened.ok()) return;  // it opened: shorter than a header, not a request
  std::optional<MsgHeader> header = PeekMessageHeader(folder, number);
  // Without a header nothing shows that the message is a request, so nothing is said.
  if (!header || !IsRequest(*header)) return;
  WarnLine("request " + DecimalText(number) + ".MSG from " + SenderText(*header) +
           " skipped: it can be read but not opened for update: " +
           opened.failure().Detail());
}

}  // namespace tolvex
