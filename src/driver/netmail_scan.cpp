#include "driver/netmail_scan.h"

#include "common/text_helpers.h"
#include "driver/mailer_paths.h"
#include "driver/renumber_semaphore.h"
#include "driver/startup.h"
#include "driver/status_console.h"
#include "msgstore/body_chunks.h"
#include "msgstore/msg_numbering.h"
#include "msgstore/msg_reader.h"
#include "platform/dos_file.h"
#include "request/answer_request.h"

namespace tolvex {
namespace {

MsgHeader g_current_header;

void ShowStatusLabel() { WriteText("Current Message: "); }

void ShowMessageNumber(MsgNumber number) {
  MoveCursor(18, kStatusLine);
  SetForeground(14);
  WriteNumber(number);
  WriteText(".MSG");
}

}  // namespace

MsgHeader& CurrentHeader() { return g_current_header; }

bool IsRequest(const MsgHeader& header) {
  if (header.Attribute & (kAttrReceived | kAttrInTransit)) return false;
  return UpperCaseText(header.ToUserName) == "TOLVEX";
}

Text255 RequestListPath() {
  Text255 path("TEMP");
  path.Append(Settings().TaskSuffix);
  path.Append(".$$$");
  return path;
}

void ScanNetmail() {
  const Text255& folder = Paths().NetmailFolder;
  MoveCursor(1, kStatusLine);
  platform::DeleteFile(RequestListPath()).Ignore();  // left by an earlier run, if at all
  MsgNumber number = LowestMsgNumber(folder);
  ShowStatusLabel();
  while (number != kNoMsgNumber) {
    WaitWhileRenumbering();
    BodyChunks body;
    ReadMessage(folder, number, &g_current_header, &body);
    ShowMessageNumber(number);
    FreeBodyChunks(body);
    if (IsRequest(g_current_header)) {
      AnswerRequest(number);
      MoveCursor(1, kStatusLine);
      ClearToEndOfLine();
      SetForeground(7);
      ShowStatusLabel();
    }
    number = NextMsgNumberAbove(folder, number);
  }
}

}  // namespace tolvex
