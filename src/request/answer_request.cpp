#include "request/answer_request.h"

#include <cstdlib>

#include "common/text_helpers.h"
#include "console/status_console.h"
#include "msgstore/msg_path.h"
#include "platform/environment.h"
#include "request/file_search.h"
#include "request/request_context.h"
#include "request/request_extraction.h"
#include "request/requester_identification.h"

namespace tolvex {
namespace {

// The BBS files are opened while the request is still in the folder: when one of them
// is missing the run ends with the request kept for the next run, and without the list
// of what it asked for.
void OpenOrKeepRequest(const platform::IoStatus& status, const Text255& list_path,
                       std::source_location where = std::source_location::current()) {
  if (status.ok()) return;
  platform::DeleteFile(list_path).Ignore();
  status.OrFail(where);
}

void OpenBbsFiles(RequestContext& context, const Text255& list_path) {
  context.RaFolder = StripTrailingBackslash(Text255::Cut(platform::EnvironmentValue("RA")));
  OpenOrKeepRequest(context.Areas.Open(context.RaFolder), list_path);
  OpenOrKeepRequest(ReadConfigRecord(context.RaFolder, &context.Config), list_path);
  context.FileBaseFolder = context.Config.FileBaseFolder();
  OpenOrKeepRequest(context.Users.Open(context.Config.UserFileFolder()), list_path);
}

}  // namespace

void ProcessRequest(RequestContext& context, const Text255& list_path) {
  if (!context.RequestList.Open(list_path).ok()) {
    // Nothing to answer from: the run ends here, quietly and normally.
    FinishConsole();
    std::exit(0);
  }
  SetForeground(7);
  MoveCursor(1, 5);
  WriteStepLine("Request Message Parsed correctly");
  WriteStepLine("CONFIG.RA and FILES.RA read successfully");
  IdentifyRequester(context, context.Run->DefaultSecurity);
  AnswerRequestLines(context);
  context.RequestList.Close().OrFail();
  context.Areas.Close().OrFail();
  context.Users.Close().OrFail();
}

void AnswerRequest(const RunContext& run, MsgNumber number, const MsgHeader& request) {
  const Text255& folder = run.NetmailFolder;
  // The same name the reader opened, so the file deleted is the one that was read.
  Text255 request_path = MsgFilePath(folder, number);
  const Text255& list_path = run.RequestListPath;
  RequestContext context;
  context.Extracted = ExtractRequest(request_path, list_path);
  context.Run = &run;
  context.Request = &request;
  context.RequestNumber = number;
  context.NetmailFolder = folder;
  OpenBbsFiles(context, list_path);
  platform::DeleteFile(request_path).OrFail();
  ProcessRequest(context, list_path);
  // The list holds the passwords the caller sent; an answered request needs it no more.
  platform::DeleteFile(list_path).Ignore();
}

}  // namespace tolvex
