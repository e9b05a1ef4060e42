#include "request/file_search.h"

#include "common/text_helpers.h"
#include "mailer/renumber_semaphore.h"
#include "console/status_console.h"
#include "hostfiles/file_database.h"
#include "replies/failure_reply.h"
#include "replies/file_attach_reply.h"

namespace tolvex {
namespace {

struct LineSearch {
  Text255 RequestedName;
  Text255 RequestedPassword;  // carries over from line to line within a request
  bool FileFound = false;
};

bool Passes(const HeaderEntry& header, const Text255& password) {
  if (header.FileFlags() & (kFlagBlockedA | kFlagBlockedB)) return false;
  return UpperCaseText(password.View()) == UpperCaseText(header.FilePassword().View());
}

// One matching index entry: check its header and, when it passes, send and count it.
void HandleMatch(RequestContext& context, LineSearch& line, const AreaRecord& area,
                 const Text255& area_text, std::int32_t index_position) {
  WaitWhileRenumbering(context.Run->SemaphoreFolder);
  HeaderFile headers;
  headers.Open(context.FileBaseFolder, area_text.View()).OrFail();
  HeaderEntry header = headers.ReadAt(index_position);
  if (!Passes(header, line.RequestedPassword)) {
    headers.Close().OrFail();
    return;
  }
  if (!(header.FileFlags() & kFlagNoAttach)) {
    WriteFileAttachReply(line.RequestedName, area, *context.Request, context.NetmailFolder,
                         context.FileBaseFolder, area_text, header.DescriptionOffset());
  }
  header.RaiseTimesDownloaded();
  headers.WriteAt(index_position, header);
  headers.Close().OrFail();
  if (context.RequesterMatched) {
    // Whole kilobytes, truncated toward zero; a negative size adds as its 32-bit pattern.
    std::int32_t kilobytes = header.FileSize() / 1024;
    context.Users.RaiseDownloadCounters(context.UserIndex, static_cast<std::uint32_t>(kilobytes));
  }
  line.FileFound = true;
}

void SearchArea(RequestContext& context, LineSearch& line, const AreaRecord& area,
                const Text255& area_text) {
  MoveCursor(2, 9);
  WriteText("Current File Area: ");
  ClearToEndOfLine();
  SetForeground(14);
  WriteText(area.AreaName().View());
  SetForeground(7);
  IndexFile index;
  if (!index.Open(context.FileBaseFolder, area_text.View()).ok()) return;  // area passed over
  std::string wanted = UpperCaseText(line.RequestedName.View());
  // The whole index is read: a second entry of the same name that passes goes too.
  for (std::int32_t position = 0; !index.AtEnd(); ++position) {
    IndexEntry entry = index.ReadNext();
    if (UpperCaseText(entry.FileName().View()) == wanted) {
      HandleMatch(context, line, area, area_text, position);
    }
  }
  index.Close().OrFail();
}

void AnswerLine(RequestContext& context, LineSearch& line) {
  MoveCursor(21, 8);
  ClearToEndOfLine();
  SetForeground(14);
  WriteText(UpperCaseText(line.RequestedName.View()));
  SetForeground(7);
  line.FileFound = false;
  context.Areas.Rewind();
  // Every area in file order until one delivers; the level compares as signed 32 bits.
  for (std::int32_t area_number = 1; !context.Areas.AtEnd() && !line.FileFound; ++area_number) {
    AreaRecord area = context.Areas.ReadNext();
    Text255 area_text = Text255::Cut(DecimalText(area_number));
    if (context.SecurityLevel >= static_cast<std::int32_t>(area.DownloadSecurity())) {
      SearchArea(context, line, area, area_text);
    }
  }
  if (!line.FileFound) {
    WriteFailureReply(line.RequestedName, *context.Request, context.NetmailFolder);
  }
}

}  // namespace

bool SplitRequestLine(const Text255& line, Text255* name, Text255* password) {
  std::string_view text = line.View();
  std::size_t bang = text.substr(0, kPasswordWindow).find('!');
  if (bang == std::string_view::npos) {
    *name = line;
    return false;
  }
  password->Assign(text.substr(bang + 1));
  name->Assign(text.substr(0, bang));
  return true;
}

void AnswerRequestLines(RequestContext& context) {
  MoveCursor(1, 7);
  EndLine();
  WriteText(" Current File: ");
  EndLine();
  LineSearch line;
  while (!context.RequestList.AtEnd()) {
    Text255 text;
    context.RequestList.ReadLine(&text).OrFail();
    SplitRequestLine(text, &line.RequestedName, &line.RequestedPassword);
    // A line that is only a password: the name is the next line, whole and unsplit.
    if (line.RequestedName.Empty() && !context.RequestList.AtEnd()) {
      context.RequestList.ReadLine(&line.RequestedName).OrFail();
    }
    AnswerLine(context, line);
  }
}

}  // namespace tolvex
