#include "driver/netmail_scan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/text_helpers.h"
#include "console/status_console.h"
#include "driver/skipped_request.h"
#include "driver/startup.h"
#include "mailer/mailer_paths.h"
#include "mailer/renumber_semaphore.h"
#include "msgstore/folder_numbers.h"
#include "msgstore/msg_numbering.h"
#include "msgstore/msg_reader.h"
#include "platform/dir_search.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/run_memory.h"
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

// The names message `number` is stored under, in a fixed order (byte order: "5.MSG"
// before "5.msg"): each letter-case spelling is a message of its own, so a request beside
// its case twin is read too. Empty names for a folder that holds no number twice, where
// the number's one name is found as always.
std::vector<std::string> SpellingsOf(const Text255& folder, MsgNumber number) {
  if (!CurrentFolderNumbers(folder)->shared_number) return {std::string()};
  std::vector<std::string> names;
  platform::ResolvedPath resolved = platform::ResolveExisting(folder.View());
  platform::DirectorySearch search;
  const std::string wanted = UpperCaseText(Text255::Cut(DecimalText(number) + ".MSG")).Str();
  if (resolved.ok && search.BeginInHostFolder(resolved.host, "*.MSG", platform::EntryKinds::kRegularFiles)) {
    while (std::optional<platform::DirEntry> entry = search.Next()) {
      if (UpperCaseText(Text255::Cut(entry->name)).Str() == wanted) names.push_back(entry->name);
    }
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back(std::string());
  return names;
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
  // Every copy the run keeps of what it read lives here, for as long as the scan.
  platform::RunMemory memory(platform::RunMemory::SettingsFromEnvironment());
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
    for (const std::string& name : SpellingsOf(folder, number)) {
      WaitWhileRenumbering(run.SemaphoreFolder);
      // For a request, the only copy of its header once the request file is gone.
      MsgHeader header;
      platform::FileIdentity identity;
      if (name.empty()) {
        ReadMessageHeader(folder, number, &header, &identity);
      } else {
        ReadMessageHeaderNamed(folder, name, &header, &identity);
      }
      WarnIfRequestSkipped(folder, number, header);
      ShowMessageNumber(number);
      if (IsRequest(header)) {
        AnswerRequest(run, number, name, header, identity);
        MoveCursor(1, kStatusLine);
        ClearToEndOfLine();
        SetForeground(7);
        ShowStatusLabel();
      }
    }
    number = NextMsgNumberAbove(folder, number);
  }
}

}  // namespace tolvex
