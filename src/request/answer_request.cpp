#include "request/answer_request.h"

#include <array>
#include <cstdlib>

#include "common/diagnostics.h"
#include "common/text_helpers.h"
#include "console/status_console.h"
#include "msgstore/msg_listing.h"
#include "msgstore/msg_path.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/run_memory.h"
#include "request/request_log_lines.h"
#include "request/file_search.h"
#include "request/held_request.h"
#include "request/held_state.h"
#include "request/request_journal.h"
#include "request/request_context.h"
#include "request/request_extraction.h"
#include "request/requester_identification.h"

namespace tolvex {
namespace {

// The BBS files are opened while the request is still in the folder: when one of them
// is missing the run ends with the request kept for the next run, and the end of the run
// removes the list of what it asked for.
void OpenBbsFiles(RequestContext& context) {
  context.RaFolder = StripTrailingBackslash(Text255::Cut(platform::EnvironmentValue("RA")));
  WarnOnceIfRaUnset();
  context.Areas.Open(context.RaFolder).OrFail();
  ReadConfigRecord(context.RaFolder, &context.Config).OrFail();
  context.FileBaseFolder = context.Config.FileBaseFolder();
  context.Users.Open(context.Config.UserFileFolder()).OrFail();
}

// What a request still being written looks like: no NUL at the end of its body yet.
// Its writer gets a minute, measured by the file system's clock on both sides.
constexpr std::int64_t kUnfinishedGraceNs = 60LL * 1000000000LL;

bool StillBeingWritten(const ExtractedRequest& extracted, const Text255& list_path) {
  // A request with no body yet is one too: a tosser writing in place writes the header
  // first. Once its writer's minute is over it is taken out unanswered.
  if (extracted.EndsWithNul) return false;
  platform::RecordFile list;
  if (!list.OpenForReading(list_path.View(), 1).ok()) return false;
  std::int64_t list_time = list.Identity().modified_ns;
  return extracted.Identity.modified_ns > list_time - kUnfinishedGraceNs;
}

// The run ends here, with status 0, as it does when a request list cannot be opened.
[[noreturn]] void EndScanQuietly(RequestContext& context) {
  RemoveRequestList(context.Run->RequestListPath);
  FinishConsole();
  std::exit(0);
}

std::string RequestName(const RequestContext& context) {
  return EscapeRemoteText(platform::SplitDosPath(context.Extracted.HostPath).name);
}

// Where answering a request starts, fresh or resumed: the request logged as received and
// its place in the run.
void BeginRequestContext(RequestContext& context, const RunContext& run, const MsgHeader& request, MsgNumber number) {
  LogRequestReceived(request, number);
  context.Run = &run;
  context.Request = &request;
  context.RequestNumber = number;
  context.NetmailFolder = run.NetmailFolder;
}

}  // namespace

void ProcessRequest(RequestContext& context) {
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

void AnswerRequest(const RunContext& run, MsgNumber number, std::string_view name, const MsgHeader& request,
                   const platform::FileIdentity& read) {
  const Text255& folder = run.NetmailFolder;
  // What the run keeps is proved afresh for each request.
  if (platform::RunMemory* memory = platform::ActiveMemory()) memory->BeginRequest();
  // The same name the reader opened, so the file held is the one that was read.
  Text255 request_path =
      name.empty() ? MsgFilePath(folder, number) : Text255::Cut(MsgFolderPrefix(folder).Str() + std::string(name));
  const Text255& list_path = run.RequestListPath;
  RequestContext context;
  BeginRequestContext(context, run, request, number);
  context.Extracted = ExtractRequest(request_path, list_path);
  if (!(context.Extracted.Identity == read)) {
    WarnLine("message " + RequestName(context) + " changed while it was read (the mailer renumbering?): " +
             "left for the next run");
    EndScanQuietly(context);
  }
  if (StillBeingWritten(context.Extracted, list_path)) {
    WarnLine("request " + RequestName(context) + " from " + EscapeRemoteText(request.FromUserName.View()) +
             " is still being written (its body has no final NUL): left for the next run");
    RemoveRequestList(list_path);
    return;
  }
  // Everything the answer needs is opened while the request is still in the folder: when
  // one of them cannot be, the request is there for the next run.
  if (!context.RequestList.Open(list_path).ok()) EndScanQuietly(context);  // nothing to answer from
  context.Reply = MakeReplyTarget(folder, number, context.Extracted.HostPath, request, context.Extracted.Kludges,
                                  run.LinuxMailer ? run.Serials : nullptr);
  OpenBbsFiles(context);
  if (HoldRequest(context) == HoldOutcome::kChanged) {
    WarnLine("message " + RequestName(context) + " was replaced while it was read (the mailer renumbering?): " +
             "the scan ends here");
    EndScanQuietly(context);
  }
  ProcessRequest(context);
  ReleaseHeldRequest();
  // The list holds the passwords the caller sent; an answered request needs it no more.
  RemoveRequestList(list_path);
}

}  // namespace tolvex

namespace tolvex {

void ResumeHeldRequest(const RunContext& run, const std::string& held_host, const JournalState& journal) {
  const Text255& folder = run.NetmailFolder;
  const std::string held_name = BaseNameOf(held_host);
  const std::string own_name = held_name.substr(0, held_name.size() - kHeldSuffix.size());
  const MsgNumber number = MsgNumberOfName(own_name).value_or(kNoMsgNumber);
  const Text255 held_path = Text255::Cut(MsgFolderPrefix(folder).Str() + held_name);
  // The header, as the scan reads a request's, from the held file.
  MsgHeader request;
  {
    platform::RecordFile file;
    std::array<std::uint8_t, kMsgHeaderSize> bytes{};
    file.Open(held_path.View(), kMsgHeaderSize).OrFail();
    file.Read(bytes).OrFail();
    file.Close().OrFail();
    request = DecodeMsgHeader(bytes);
  }
  const Text255& list_path = run.RequestListPath;
  RequestContext context;
  BeginRequestContext(context, run, request, number);
  context.Extracted = ExtractRequest(held_path, list_path);
  context.Extracted.HostPath = platform::JoinHostPath(FolderNameOf(held_host), own_name);
  context.Resume = &journal;
  if (!context.RequestList.Open(list_path).ok()) EndScanQuietly(context);
  context.Reply = MakeReplyTarget(folder, number, own_name, request, context.Extracted.Kludges,
                                  run.LinuxMailer ? run.Serials : nullptr);
  OpenBbsFiles(context);
  AdoptHeldRequest(context, held_host);
  ProcessRequest(context);
  ReleaseHeldRequest();
  RemoveRequestList(list_path);
}

}  // namespace tolvex
