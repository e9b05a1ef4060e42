#pragma once
// What one request needs while it is answered: what the run hands down to it (its
// folders, the request list's name, the default level), the files opened for it and who
// the requester turned out to be.

#include <cstdint>
#include <string>

#include "common/bounded_text.h"
#include "bbsfiles/area_file.h"
#include "bbsfiles/config_record.h"
#include "bbsfiles/user_file.h"
#include "bbsfiles/user_record.h"
#include "msgstore/msg_header.h"
#include "platform/dos_file.h"
#include "replies/msgid_serial.h"
#include "replies/reply_target.h"
#include "request/held_request.h"
#include "request/request_extraction.h"

namespace tolvex {

// The run-wide values a request reads, set once by the program's top.
struct RunContext {
  Text255 NetmailFolder;
  Text255 SemaphoreFolder;
  Text255 RequestListPath;  // "TEMP" + the task's suffix + ".$$$", in the current folder
  std::int32_t DefaultSecurity = 0;
  std::int32_t MaxUnits = 100;  // units answered per request; the rest get one reply
  // Replies go out through a Linux tosser and mailer: kludge lines, host-path subjects.
  bool LinuxMailer = false;
  MsgIdSerials* Serials = nullptr;  // the run's MSGID serials, owned by the scan
};

struct RequestContext {
  const RunContext* Run = nullptr;
  const MsgHeader* Request = nullptr;  // the request's header, held by the scan
  MsgNumber RequestNumber = kNoMsgNumber;
  ExtractedRequest Extracted;  // its kludge lines, its file as read
  AnswerProgress Progress;     // where the line loop stands, for a put-back
  // For a request an earlier run left held: what its journal says was done.
  const struct JournalState* Resume = nullptr;
  Text255 NetmailFolder;
  ReplyTarget Reply;  // where and how every reply to this request is stored
  platform::TextReader RequestList;
  Text255 RaFolder;
  AreaFile Areas;
  ConfigRecord Config;
  Text255 FileBaseFolder;
  UserFile Users;
  bool RequesterMatched = false;
  std::int32_t UserIndex = -1;
  std::string RequesterName;  // the matched account's, as its record has it
  std::int32_t SecurityLevel = 0;
};

}  // namespace tolvex
