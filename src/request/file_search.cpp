#include "request/file_search.h"

#include <array>

#include "common/diagnostics.h"
#include "common/text_helpers.h"
#include "mailer/renumber_semaphore.h"
#include "console/status_console.h"
#include "bbsfiles/count_raise.h"
#include "bbsfiles/file_database.h"
#include "platform/interrupts.h"
#include "replies/failure_reply.h"
#include "replies/file_attach_reply.h"
#include "request/request_log_lines.h"
#include "request/held_request.h"
#include "request/request_journal.h"
#include "msgstore/msg_reader.h"
#include "replies/reply_envelope.h"
#include "request/list_units.h"

namespace tolvex {
namespace {

struct LineSearch {
  Text255 RequestedName;
  Text255 RequestedPassword;  // carries over from line to line within a request
  bool FileFound = false;
  SearchMiss Miss;  // why nothing went yet, for the log
  std::int64_t Unit = 0;  // its place in the list (-1: the reply about the names past the cap)
  int Replies = 0;        // replies (deliveries) of the unit begun so far
};

// What the journal of an earlier run says of the `seq`th reply of the unit, when this run
// answers a request that run left held.
const ReplyIntent* EarlierIntent(const RequestContext& context, const LineSearch& line, int seq) {
  return context.Resume ? context.Resume->Intent(line.Unit, seq) : nullptr;
}

// The reply an earlier run recorded it was storing is there: a message of ours to the
// requester under that number.
bool EarlierReplyIsThere(const RequestContext& context, const ReplyIntent* earlier) {
  if (earlier == nullptr || earlier->reply == kNoMsgNumber) return false;
  std::optional<MsgHeader> there = PeekMessageHeader(context.NetmailFolder, earlier->reply);
  return there && UpperCaseText(there->FromUserName) == UpperCaseText(Text255::Cut(kReplySenderName)) &&
         there->ToUserName == context.Request->FromUserName;
}

// Stores one reply through `store`, the journal told its number first; or, where the
// earlier run's journal says it stored it and it is there, keeps that one.
template <class Store>
MsgNumber StoreJournaled(RequestContext& context, const LineSearch& line, int seq, const CountIntent& counts,
                         Store store) {
  const ReplyIntent* earlier = EarlierIntent(context, line, seq);
  if (EarlierReplyIsThere(context, earlier)) return earlier->reply;
  RequestJournal* journal = HeldJournal();
  if (journal) {
    context.Reply.BeforeStore = [&, journal](MsgNumber number) {
      journal->Intent(ReplyIntent{line.Unit, seq, number, counts});
    };
  }
  MsgNumber stored = store();
  context.Reply.BeforeStore = nullptr;
  return stored;
}

bool Passes(const HeaderEntry& header, const Text255& password) {
  if (header.FileFlags() & (kFlagBlockedA | kFlagBlockedB)) return false;
  return UpperCaseText(password.View()) == UpperCaseText(header.FilePassword().View());
}

std::string Quoted(std::string_view remote) { return "\"" + EscapeRemoteText(remote) + "\""; }

// What stderr says when a failure ends the run between a delivery and its counts; empty
// when every count is raised.
std::string CountsNotRaised(const RequestContext& context, const LineSearch& line, MsgNumber reply,
                            const Text255& area_text, std::int32_t index_position, bool header_raised,
                            bool user_raised) {
  if (header_raised && user_raised) return {};
  std::string text = reply == kNoMsgNumber ? "delivery of " + Quoted(line.RequestedName.View()) + " (no attach)"
                                           : "reply " + DecimalText(reply) + " sending " +
                                                 Quoted(line.RequestedName.View());
  text += " to " + EscapeRemoteText(context.Request->FromUserName.View()) + " was made; not raised:";
  if (!header_raised) {
    text += " the download count in " +
            EscapeRemoteText(HeaderFilePath(context.FileBaseFolder, area_text.View()).View(), Backslashes::kKept) +
            " record " + DecimalText(index_position);
  }
  if (!user_raised) {
    text += std::string(header_raised ? "" : ",") + " the download counters of USERS.BBS record " +
            DecimalText(context.UserIndex);
  }
  return text;
}

// Whether a write of a raised record stored every byte the raise changed: a write that
// failed part way did when the changes lie in the part it stored (the rest of the record
// is as it was read, so it is whole).
template <std::size_t kSize>
bool RaiseStored(const std::array<std::uint8_t, kSize>& read, const std::array<std::uint8_t, kSize>& raised,
                 const platform::IoStatus& written) {
  if (written.ok()) return true;
  std::size_t end = 0;  // one past the last byte the raise changed
  for (std::size_t i = 0; i < kSize; ++i) {
    if (read[i] != raised[i]) end = i + 1;
  }
  return written.failure().bytes_written >= end;
}

// Sends and counts a file that passed. The reply and its counts go together: no signal
// ends the run between them, and the counts are raised on records read afresh, so that
// what the BBS changed meanwhile stays.
void Deliver(RequestContext& context, LineSearch& line, const AreaRecord& area, const Text255& area_text,
             std::int32_t index_position, HeaderFile& headers, const HeaderEntry& passed) {
  platform::SignalHold hold;
  const int seq = line.Replies++;
  const ReplyIntent* earlier = EarlierIntent(context, line, seq);
  // What the reply will raise, and the values before: a later run that finds the reply
  // tells by them whether its counts were raised.
  CountIntent counts{area_text.Str(), index_position, passed.TimesDownloaded(), -1, {}, 0};
  if (context.RequesterMatched) {
    counts.user_index = context.UserIndex;
    counts.user_before = CountsOf(context.Users.ReadAt(context.UserIndex));
    counts.kilobytes = static_cast<std::uint32_t>(passed.FileSize() / 1024);
  }
  if (earlier) counts = earlier->counts;
  MsgNumber reply = kNoMsgNumber;
  if (!(passed.FileFlags() & kFlagNoAttach)) {
    reply = StoreJournaled(context, line, seq, counts, [&] {
      return WriteFileAttachReply(line.RequestedName, area, *context.Request, context.Reply,
                                  context.FileBaseFolder, area_text, passed.DescriptionOffset());
    });
    context.Progress.ReplyStored = true;
  } else if (RequestJournal* journal = HeldJournal(); journal && !earlier) {
    journal->Intent(ReplyIntent{line.Unit, seq, kNoMsgNumber, counts});
  }
  // What stderr names if the run ends before the counts are raised: each count is taken
  // off once it is written, before the file is closed.
  const bool counts_user = context.RequesterMatched;
  auto not_raised = [&](bool header_raised, bool user_raised) {
    context.Progress.PendingCounts =
        CountsNotRaised(context, line, reply, area_text, index_position, header_raised, user_raised);
  };
  not_raised(false, !counts_user);
  // A raise the earlier run's journal says it made is not made again; one it may have
  // made is made unless the counter holds the value after it.
  RequestJournal* journal = HeldJournal();
  HeaderRaise counted;
  if (earlier && earlier->header_counted) {
    counted.read = counted.written = headers.ReadAt(index_position);
  } else {
    counted = RaiseHeaderCount(headers, index_position, earlier ? std::optional(counts.before) : std::nullopt);
    if (RaiseStored(counted.read.bytes, counted.written.bytes, counted.status)) not_raised(true, !counts_user);
    counted.status.OrFail();
    if (journal) journal->Counted(line.Unit, seq, true);
  }
  headers.Close().OrFail();
  const HeaderEntry& header = counted.written;
  if (counts_user) {
    // Whole kilobytes, truncated toward zero; a negative size adds as its 32-bit pattern.
    std::int32_t kilobytes = header.FileSize() / 1024;
    if (!(earlier && earlier->user_counted)) {
      UserRaise account = RaiseUserCounts(context.Users, context.UserIndex, static_cast<std::uint32_t>(kilobytes),
                                          earlier ? std::optional(counts.user_before) : std::nullopt);
      if (RaiseStored(account.read.bytes, account.written.bytes, account.status)) not_raised(true, true);
      account.status.OrFail();
      if (journal) journal->Counted(line.Unit, seq, false);
    }
  }
  context.Progress.PendingCounts.clear();
  LogDelivery(context, line.RequestedName, area, area_text, header);
  line.FileFound = true;
}

// One matching index entry: check its header and, when it passes, send and count it.
void HandleMatch(RequestContext& context, LineSearch& line, const AreaRecord& area,
                 const Text255& area_text, std::int32_t index_position) {
  WaitWhileRenumbering(context.Run->SemaphoreFolder);
  HeaderFile headers;
  headers.Open(context.FileBaseFolder, area_text.View()).OrFail();
  HeaderEntry header = headers.ReadAt(index_position);
  if (!Passes(header, line.RequestedPassword)) {
    line.Miss = WorseMiss(line.Miss, MissOf(header));
    headers.Close().OrFail();
    return;
  }
  // A file the database lists but the disk has lost would be attached and never sent, and
  // counted all the same: it is answered as not found.
  if (!(header.FileFlags() & kFlagNoAttach) && !AttachedFileOnDisk(line.RequestedName, area, area_text)) {
    line.Miss = WorseMiss(line.Miss, {MissReason::kNotOnDisk, 0});
    headers.Close().OrFail();
    return;
  }
  Deliver(context, line, area, area_text, index_position, headers, header);
}

void SearchArea(RequestContext& context, LineSearch& line, std::string_view wanted, const AreaRecord& area,
                const Text255& area_text) {
  MoveCursor(2, 9);
  WriteText("Current File Area: ");
  ClearToEndOfLine();
  SetForeground(14);
  WriteText(area.AreaName().View());
  SetForeground(7);
  IndexFile index;
  platform::IoStatus opened = index.OpenForSearch(context.FileBaseFolder, area_text.View());
  if (!opened.ok()) return WarnAreaPassedOver(area_text, area, opened.failure());  // passed over
  // The whole index is read: a second entry of the same name that passes goes too.
  IndexFile::Matches matches = index.Find(wanted);
  for (std::int32_t position : matches.positions) HandleMatch(context, line, area, area_text, position);
  if (matches.part_record) index.FailAtPartRecord();
  index.Close().OrFail();
}

void AnswerLine(RequestContext& context, LineSearch& line) {
  MoveCursor(21, 8);
  ClearToEndOfLine();
  SetForeground(14);
  WriteText(UpperCaseText(line.RequestedName.View()));
  SetForeground(7);
  line.FileFound = false;
  line.Miss = {};
  context.Areas.Rewind();
  const std::string wanted = UpperCaseText(line.RequestedName.View());  // as every index holds it
  // Every area in file order until one delivers; the level compares as signed 32 bits.
  for (std::int32_t area_number = 1; !context.Areas.AtEnd() && !line.FileFound; ++area_number) {
    AreaRecord area = context.Areas.ReadNext();
    Text255 area_text = Text255::Cut(DecimalText(area_number));
    if (context.SecurityLevel >= static_cast<std::int32_t>(area.DownloadSecurity())) {
      SearchArea(context, line, wanted, area, area_text);
    }
  }
  if (!line.FileFound) {
    platform::SignalHold hold;  // the reply and the note that the unit is answered
    StoreJournaled(context, line, line.Replies++, CountIntent{}, [&] {
      return WriteFailureReply(line.RequestedName, *context.Request, context.Reply);
    });
    context.Progress.ReplyStored = true;
    LogFailedName(context, line.RequestedName, line.Miss);
  }
}

// Reads one unit into the line: a line, split at its "!", and when that leaves the name
// empty, the next line whole and unsplit (the empty name at the end of the list).
void ReadUnit(platform::TextReader& list, LineSearch& line) {
  Text255 text;
  list.ReadLine(&text).OrFail();
  SplitRequestLine(text, &line.RequestedName, &line.RequestedPassword);
  if (line.RequestedName.Empty() && !list.AtEnd()) list.ReadLine(&line.RequestedName).OrFail();
}

// The units past the most that one request may have answered: told in one reply, before
// any unit is answered, so that what is left of the request is always within the cap.
void TellUnitsPastTheCap(RequestContext& context, std::int64_t units, std::int64_t cap_end) {
  Text255 text = Text255::Cut(DecimalText(units) + " names not answered: at most " +
                              DecimalText(context.Run->MaxUnits) + " per request\r\r");
  platform::SignalHold hold;
  LineSearch notice;
  notice.Unit = -1;
  StoreJournaled(context, notice, 0, CountIntent{},
                 [&] { return WriteFailureNotice(text, *context.Request, context.Reply); });
  context.Progress.ReplyStored = true;
  context.Progress.ListEnd = cap_end;  // told: a put-back from here holds only the units within the cap
  LogNamesNotAnswered(context, units);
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
  AnswerProgress& progress = context.Progress;
  const JournalState* resume = context.Resume;
  const ListUnits units = UnitsOfList(context.Extracted.ListBytes);
  const std::int64_t cap = context.Run->MaxUnits;
  progress.ListEnd = units.end;
  if (units.Count() > cap) {
    progress.UnitStart = progress.UnitEnd = 0;
    progress.ReplyStored = false;
    if (resume && resume->told) {
      progress.ReplyStored = true;
      progress.ListEnd = units.Start(cap);
    } else {
      TellUnitsPastTheCap(context, units.Count() - cap, units.Start(cap));
      if (RequestJournal* journal = HeldJournal()) journal->Done(-1);
    }
  }
  for (std::int64_t n = 0; n < cap && !context.RequestList.AtEnd(); ++n) {
    progress.UnitStart = context.RequestList.Offset();
    progress.PasswordBefore = line.RequestedPassword;
    progress.ReplyStored = false;
    ReadUnit(context.RequestList, line);
    progress.UnitEnd = context.RequestList.Offset();
    progress.PasswordAfter = line.RequestedPassword;
    if (resume && n < resume->done_units) {
      progress.ReplyStored = true;  // answered by the run that held it; its password read
      continue;
    }
    line.Unit = n;
    line.Replies = 0;
    AnswerLine(context, line);
    if (RequestJournal* journal = HeldJournal()) journal->Done(n);
  }
}

}  // namespace tolvex
