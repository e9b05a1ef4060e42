#include "driver/netmail_scan.h"

#include "common/text_helpers.h"
#include "console/status_console.h"
#include "driver/skipped_request.h"
#include "driver/startup.h"
#include "mailer/mailer_paths.h"
#include "mailer/renumber_semaphore.h"
#include "msgstore/msg_numbering.h"
#include "msgstore/msg_reader.h"
#include "platform/dos_file.h"
#include "platform/environment.h"
#include "replies/msgid_serial.h"
#include "request/answer_request.h"
#include "request/leftover_requests.h"
#include "request/held_request.h"
#include "request/request_context.h"
#include "request/request_extraction.h"

namespace tolvex {
namespace {

void ShowStatusLabel() { WriteText("Current Message: "); }

void ShowMessageNumber(MsgNumber number) {
  MoveCursor(18, kStatusLine);
  SetForeground(14);
  WriteNumber(number);
  WriteText(".MSG");
}

}  // namespace

bool IsRequest(const MsgHeader& header) {
  if (header.Attribute & (kAttrReceived | kAttrInTransit)) return false;
  // Our own replies carry this sender: a remote system named "Tolvex" must not make the
  // scan answer them, or count the files they send.
  if (UpperCaseText(header.FromUserName) == "TOLVEX 2.21") return false;
  return UpperCaseText(header.ToUserName) == "TOLVEX";
}

std::int32_t MaxUnitsSetting() {
  ParsedNumber parsed = ParseNumber(platform::EnvironmentValue(kMaxNamesVariable));
  return parsed.ok && parsed.value > 0 ? parsed.value : kDefaultMaxNames;
}

RunContext MakeRunContext() {
  RunContext run;
  run.NetmailFolder = Paths().NetmailFolder;
  run.SemaphoreFolder = Paths().SemaphoreFolder;
  run.RequestListPath = RequestListPath(Settings().TaskSuffix);
  run.DefaultSecurity = Settings().DefaultSecurity;
  run.MaxUnits = MaxUnitsSetting();
  run.LinuxMailer = Settings().LinuxMailer;
  return run;
}

void ScanNetmail() {
  MsgIdSerials serials(Settings().MsgIdSeed);
  RunContext run = MakeRunContext();
  run.Serials = &serials;
  const Text255& folder = run.NetmailFolder;
  MoveCursor(1, kStatusLine);
  platform::DeleteFile(run.RequestListPath).Ignore();  // left by an earlier run, if at all
  SetRunRequestList(run.RequestListPath);
  // What a run killed outright left: first its temporary files, then its held requests.
  RemoveTemporariesOfDeadRuns(folder);
  FinishHeldRequests(run);
  MsgNumber number = LowestMsgNumber(folder);
  ShowStatusLabel();
  while (number != kNoMsgNumber) {
    WaitWhileRenumbering(run.SemaphoreFolder);
    // For a request, the only copy of its header once the request file is gone.
    MsgHeader header;
    platform::FileIdentity identity;
    ReadMessageHeader(folder, number, &header, &identity);
    WarnIfRequestSkipped(folder, number, header);
    ShowMessageNumber(number);
    if (IsRequest(header)) {
      AnswerRequest(run, number, header, identity);
      MoveCursor(1, kStatusLine);
      ClearToEndOfLine();
      SetForeground(7);
      ShowStatusLabel();
    }
    number = NextMsgNumberAbove(folder, number);
  }
}

}  // namespace tolvex
