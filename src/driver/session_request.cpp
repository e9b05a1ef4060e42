#include "driver/session_request.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "common/diagnostics.h"
#include "common/request_log_file.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "bbsfiles/area_file.h"
#include "bbsfiles/config_record.h"
#include "bbsfiles/count_raise.h"
#include "bbsfiles/file_database.h"
#include "bbsfiles/user_file.h"
#include "mailer/mailer_paths.h"
#include "msgstore/msg_header.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/interrupts.h"
#include "platform/run_memory.h"
#include "replies/failure_reply.h"
#include "replies/msgid_serial.h"
#include "replies/reply_addresses.h"
#include "replies/reply_target.h"
#include "request/request_log_lines.h"
#include "request/session_request_list.h"
#include "request/session_search.h"
#include "request/srif_file.h"
#include "driver/startup.h"

namespace tolvex {
namespace {

// What a request list may hold at most: a request is a few lines, and a list this long
// is answered as far as it goes.
constexpr std::size_t kMostRequestBytes = 1 << 20;

std::string Remote(std::string_view text) { return EscapeRemoteText(text, Backslashes::kDoubled); }
std::string Shown(std::string_view path) { return EscapeRemoteText(path, Backslashes::kKept); }
std::string Quoted(std::string_view name) { return "\"" + Remote(name) + "\""; }

// A requested name as the log and the notice show it: up to its first "!" and the "!",
// never what follows. A "!" past the first characters leaves the line's password in its
// name, and a password is never written down.
std::string_view ShownName(std::string_view name) {
  const std::size_t bang = name.find('!');
  return bang == std::string_view::npos ? name : name.substr(0, bang + 1);
}
std::string QuotedName(std::string_view name) { return Quoted(ShownName(name)); }

// The response list as the run builds it: lines that stand on their own (the generated
// FILES list), then one line per BBS file, each kept only once its count is raised. The
// hooks of the failure report and of a signal read it, so it is the one run-wide value.
struct ResponseState {
  std::string path;
  std::vector<std::string> lines;
  std::size_t fixed = 0;     // the lines before the BBS files
  std::size_t counted = 0;   // BBS files counted so far
  bool published = false;    // the whole list is in place
  bool settled = false;      // the list is final: nothing more to put right
  std::string generated;     // the generated FILES list's path, to remove if nothing is listed
  std::string not_raised;    // what stderr says when the run ends before an account's raise
};
ResponseState g_response;

std::string ListBytes(std::size_t lines) {
  std::string bytes;
  for (std::size_t i = 0; i < lines && i < g_response.lines.size(); ++i) bytes += g_response.lines[i] + "\n";
  return bytes;
}

bool PublishList(const std::string& bytes, platform::IoFailure* failure) {
  std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    platform::PublishOutcome outcome =
        platform::PublishNewFile(g_response.path, data, platform::WriteFailure::kReported);
    if (outcome.result == platform::PublishResult::kStored) return true;
    if (outcome.result == platform::PublishResult::kNotCreated) {
      *failure = outcome.failure;
      return false;
    }
    // A list left by an earlier run of the same session: the mailer would have read it.
    platform::DeleteFile(g_response.path).Ignore();
  }
  failure->op = "create";
  failure->dos_path = g_response.path;
  failure->dos_error = kAccessDenied;
  return false;
}

// However the run ends: the list holds exactly the files that were counted. Before the
// list was put in place nothing was counted, so an empty list goes there.
void SettleResponseList() {
  if (!g_response.not_raised.empty()) WarnLine(g_response.not_raised);
  g_response.not_raised.clear();
  if (g_response.settled || g_response.path.empty()) return;
  g_response.settled = true;
  if (!g_response.published) {
    if (!g_response.generated.empty()) platform::DeleteFile(g_response.generated).Ignore();
    platform::IoFailure failure;
    if (!PublishList("", &failure)) WarnLine("the response list could not be written either: " + failure.Detail());
    return;
  }
  const std::size_t keep = g_response.fixed + g_response.counted;
  if (keep == g_response.lines.size()) return;
  platform::IoStatus cut = platform::TruncateFile(g_response.path, static_cast<std::int64_t>(ListBytes(keep).size()));
  if (!cut.ok()) {
    WarnLine("the response list could not be cut to the " + DecimalText(static_cast<std::int64_t>(g_response.counted)) +
             " files counted: " + cut.failure().Detail() + "; files listed after them go uncounted");
  } else {
    ReportLine(kLogRun, "the response list holds the " + DecimalText(static_cast<std::int64_t>(g_response.counted)) +
                            " files counted before the run ended");
  }
}

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  text = text.substr(0, text.find('@'));
  std::uint16_t point = 0;
  std::size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    ParsedNumber parsed = ParseNumber(text.substr(dot + 1));
    if (!parsed.ok || parsed.value < 0 || parsed.value > 65535) return std::nullopt;
    point = static_cast<std::uint16_t>(parsed.value);
    text = text.substr(0, dot);
  }
  std::optional<FtnAddress> address = ParseFtnNode(text);
  if (address) address->Point = point;
  return address;
}

namespace {

std::string AddressText(const FtnAddress& a) {
  return DecimalText(a.Zone) + ":" + DecimalText(a.Net) + "/" + DecimalText(a.Node) + "." + DecimalText(a.Point);
}

// A link's pattern against one of the caller's addresses, both as "Z:N/F.P": a pattern
// without a point names the node itself.
bool LinkMatches(const std::string& pattern, const FtnAddress& aka) {
  std::string full = UpperCaseText(pattern);
  if (full.find('.') == std::string::npos && !full.ends_with("*")) full += ".0";
  return MatchesPattern(full, AddressText(aka));
}

struct Requester {
  bool matched = false;
  std::int32_t user_index = -1;
  std::string user;
  std::int32_t level = 0;
  std::string said;  // for the session's log line
};

Requester SettleRequester(const SrifFile& srif, const std::vector<FtnAddress>& akas, const SrifSettings& settings,
                          UserFile& users) {
  Requester who;
  if (!srif.Protected) {
    who.level = settings.UnprotectedLevel;
    who.said = "unprotected session, level " + DecimalText(who.level);
    return who;
  }
  // The first of the caller's addresses, in its order, that a link maps wins.
  const SrifLink* link = nullptr;
  for (const FtnAddress& aka : akas) {
    for (const SrifLink& candidate : settings.Links) {
      if (LinkMatches(candidate.Address, aka)) {
        link = &candidate;
        break;
      }
    }
    if (link != nullptr) break;
  }
  who.level = settings.ProtectedLevel;
  if (link == nullptr) {
    who.said = "protected session, no link, level " + DecimalText(who.level);
    return who;
  }
  users.Rewind();
  for (std::int32_t index = 0; !users.AtEnd(); ++index) {
    UserAccount account = users.ReadNextAccount();
    if (account.name != link->User) continue;
    who.matched = true;
    who.user_index = index;
    who.user = link->User;
    who.level = account.security;
    who.said = "user " + Remote(who.user) + " (record " + DecimalText(index + 1) + " of USERS.BBS, link " +
               Remote(link->Address) + "), level " + DecimalText(who.level);
    return who;
  }
  WarnLine("srif.link " + Remote(link->Address) + " names the user " + Remote(link->User) +
           ", who is not in USERS.BBS: the protected level is used");
  who.said = "protected session, link's user not found, level " + DecimalText(who.level);
  return who;
}

std::string ReadWholeFile(const std::string& path, std::size_t most, bool* cut, platform::IoFailure* failure) {
  platform::RecordFile file;
  std::string text;
  platform::IoStatus opened = file.OpenForReading(path, 1);
  if (!opened.ok()) {
    *failure = opened.failure();
    return text;
  }
  std::vector<std::uint8_t> buffer(1 << 16);
  for (;;) {
    std::size_t count = 0;
    platform::IoStatus read = file.ReadSome(buffer, &count);
    if (!read.ok()) {
      *failure = read.failure();
      return text;
    }
    if (count == 0) break;
    text.append(reinterpret_cast<const char*>(buffer.data()), count);
    if (text.size() > most) {
      text.resize(most);
      *cut = true;
      break;
    }
  }
  file.Close().Ignore();
  return text;
}

// Whether a raise that failed part way stored the bytes it changed (the rest of the
// record is as it was read): then it counts all the same.
template <class Raise>
bool RaiseStored(const Raise& raise) {
  if (raise.status.ok()) return raise.raised;
  std::size_t end = 0;
  for (std::size_t i = 0; i < raise.read.bytes.size(); ++i) {
    if (raise.read.bytes[i] != raise.written.bytes[i]) end = i + 1;
  }
  return raise.raised && raise.status.failure().bytes_written >= end;
}

// One listed file counted as a netmail delivery is: the header's download count and, for
// a linked account, its counters, each raised under its record's lock on the record read
// afresh. The file is noted as counted once its header's raise is stored, before a failure
// of the write ends the run. Each header file is opened once in the session and, like
// USERS.BBS, synced once after its last raise (SyncCounted): the mailer sends nothing
// before the run has ended.
void CountFile(const Text255& file_base_folder, const SessionFile& file, std::map<std::int32_t, HeaderFile>* header_files,
               UserFile& users, std::int32_t user_index, std::chrono::milliseconds wait, std::size_t* counted) {
  auto [place, opened] = header_files->try_emplace(file.AreaNumber);
  HeaderFile& headers = place->second;
  if (opened) {
    const Text255 area_text = Text255::Cut(DecimalText(file.AreaNumber));
    platform::IoStatus status = headers.Open(file_base_folder, area_text.View());
    if (!status.ok()) header_files->erase(place);
    status.OrFail();
  }
  HeaderRaise raise = RaiseHeaderCount(headers, file.IndexPosition, std::nullopt, wait, RaiseSync::kByCaller);
  if (RaiseStored(raise)) {
    ++*counted;
    if (user_index >= 0) {
      // Whole kilobytes, truncated toward zero, as a netmail delivery counts them.
      const std::int32_t kilobytes = raise.written.FileSize() / 1024;
      g_response.not_raised = Shown(file.HostPath) + " was counted and listed; the download counters of USERS.BBS "
                              "record " + DecimalText(user_index + 1) + " were not raised for it";
      UserRaise account = RaiseUserCounts(users, user_index, static_cast<std::uint32_t>(kilobytes), std::nullopt, wait,
                                          RaiseSync::kByCaller);
      if (RaiseStored(account)) g_response.not_raised.clear();
      account.status.OrFail();
      g_response.not_raised.clear();
    }
  }
  raise.status.OrFail();
}

// What the counts wrote made durable, each file once, and the header files closed.
void SyncCounted(std::map<std::int32_t, HeaderFile>* header_files, UserFile& users, bool account_raised) {
  for (auto& [area, headers] : *header_files) headers.Sync().OrFail();
  if (account_raised) users.Sync().OrFail();
  for (auto& [area, headers] : *header_files) headers.Close().OrFail();
  header_files->clear();
}

struct NameResult {
  const SessionRequestLine* line = nullptr;
  SessionAnswer answer;
  bool files_list = false;
};

// The notice's second text: every name that was not answered, one a line, with the
// reason where it is none of the four the notice gives.
std::vector<Text255> NoticeLines(const std::vector<NameResult>& results) {
  std::vector<Text255> lines;
  for (const NameResult& result : results) {
    const SessionOutcome outcome = result.answer.Outcome;
    if (outcome == SessionOutcome::kSent || outcome == SessionOutcome::kUpToDate) continue;
    std::string text;
    for (char c : ShownName(result.line->Name)) {
      if (c != '\0') text += c;
    }
    if (outcome == SessionOutcome::kLimitReached || outcome == SessionOutcome::kNotInTime ||
        outcome == SessionOutcome::kRefused) {
      text += std::string(" (") + OutcomeText(outcome) + ")";
    }
    Text255 line = Text255::Cut(text);
    if (line.Length() < 255) line.Append('\r');
    lines.push_back(line);
  }
  if (!lines.empty()) lines.push_back("\r");
  return lines;
}

void StoreFailureNotice(const SrifFile& srif, const FtnAddress& requester, const SrifSettings& settings,
                        const std::vector<NameResult>& results, const Text255& netmail_folder) {
  std::vector<Text255> lines = NoticeLines(results);
  if (lines.empty() || !settings.FailureNotice) return;
  std::optional<FtnAddress> ours = ParseFtnAddress(settings.Aka);
  if (!ours) {
    WarnLine("srif.aka " + Quoted(settings.Aka) + " is not an address such as 2:280/5: no failure notice is stored");
    return;
  }
  if (netmail_folder.Empty()) {
    WarnLine("no netmail folder (FD and SETUP.FD): no failure notice is stored");
    return;
  }
  MsgHeader request;
  request.FromUserName = BoundedText<35>::Cut(srif.Sysop.empty() ? std::string("Sysop") : srif.Sysop);
  request.ToUserName = "Tolvex";
  request.OrigZone = requester.Zone;
  request.OrigNet = requester.Net;
  request.OrigNode = requester.Node;
  request.OrigPoint = requester.Point;
  request.DestZone = ours->Zone;
  request.DestNet = ours->Net;
  request.DestNode = ours->Node;
  const bool linux_mailer = platform::EnvironmentValue(kLinuxMailerVariable) == "1";
  MsgIdSerials serials(MsgIdSeed(platform::CurrentUnixSeconds(), platform::ProcessId()));
  ReplyTarget target;
  target.NetmailFolder = netmail_folder;
  target.NameCase = linux_mailer ? MsgNameCase::kLower : MsgNameCase::kUpper;
  if (linux_mailer) {
    FtnAddress from = *ours;
    from.Point = 0;
    target.LinuxMailer = LinuxMailerReplies{ReplyAddresses{requester, from}, "", &serials};
  }
  MsgNumber number = WriteFailureNotice(std::span<const Text255>(lines), request, target);
  Tally(RunTally::kReply);
  LogLine(kLogFailed, "failure notice to " + Remote(request.FromUserName.View()) + " (" + AddressText(requester) +
                          "): " + DecimalText(static_cast<std::int64_t>(lines.size() - 1)) + " names, reply " +
                          DecimalText(number));
}

// Writes the FILES list to the spool folder; empty when it could not be. It is named after
// the caller ("FILES-2-280-12-3.TXT"): binkd holds one session with an address at a time,
// so sessions at once never share a name.
std::string WriteFilesList(const SrifSettings& settings, const FtnAddress& caller, const std::string& text) {
  if (settings.Spool.empty()) {
    WarnLine("srif.spool is not set: the " + Quoted(settings.FilesMagic) + " list cannot be made");
    return {};
  }
  const std::string name = UpperCaseText(settings.FilesMagic) + "-" + DecimalText(caller.Zone) + "-" +
                           DecimalText(caller.Net) + "-" + DecimalText(caller.Node) + "-" + DecimalText(caller.Point) +
                           ".TXT";
  const std::string dos_path = settings.Spool + "/" + name;
  std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    platform::PublishOutcome outcome = platform::PublishNewFile(dos_path, data, platform::WriteFailure::kReported);
    if (outcome.result == platform::PublishResult::kStored) {
      platform::ResolvedPath placed = platform::ResolveExistingFile(dos_path);
      return placed.ok ? placed.host : std::string();
    }
    if (outcome.result == platform::PublishResult::kNotCreated) {
      WarnLine("the " + Quoted(settings.FilesMagic) + " list cannot be written: " + outcome.failure.Detail());
      return {};
    }
    platform::DeleteFile(dos_path).Ignore();  // left by an earlier session of this caller
  }
  return {};
}

void LogSent(const NameResult& result, const SessionFile& file) {
  Tally(RunTally::kFileSent);
  LogLine(kLogSent, "sent " + QuotedName(result.line->Name) + ": " + Shown(file.Name) + ", area " +
                        DecimalText(file.AreaNumber) + ", " + DecimalText(file.Size) + " bytes, " + Shown(file.HostPath));
}

}  // namespace

int RunSessionRequest(const std::string& srif_path, const SrifSettings& settings) {
  platform::RunMemory memory(platform::RunMemory::SettingsFromEnvironment());
  memory.BeginRequest();
  const long long started = platform::MonotonicMilliseconds();
  SessionLimits limits;
  limits.DeadlineMs = started + static_cast<long long>(settings.DeadlineSeconds) * 1000;
  limits.MaxMatches = settings.MaxMatches;
  limits.MaxFiles = settings.MaxFiles;
  limits.MaxBytes = settings.MaxBytes;

  bool cut = false;
  platform::IoFailure failure;
  const std::string srif_text = ReadWholeFile(srif_path, kMostRequestBytes, &cut, &failure);
  if (failure.dos_error != 0) RuntimeError(failure.dos_error, "SRIF file not read: " + failure.Detail());
  SrifParse parsed = ParseSrif(srif_text);
  if (!parsed.ok) {
    WarnLine("SRIF file " + Shown(srif_path) + ": " + parsed.problem + ": nothing is answered");
    if (!parsed.file.ResponseList.empty()) {
      g_response.path = parsed.file.ResponseList;
      SettleResponseList();
    }
    return kExitSrifUnusable;
  }
  const SrifFile& srif = parsed.file;
  g_response.path = srif.ResponseList;
  SetRuntimeErrorEndHook(SettleResponseList);
  platform::SetInterruptEndHook(SettleResponseList);

  std::vector<FtnAddress> akas;
  std::string aka_text;
  for (const std::string& aka : srif.Akas) {
    aka_text += (aka_text.empty() ? "" : " ") + Remote(aka);
    if (std::optional<FtnAddress> address = ParseFtnAddress(aka)) akas.push_back(*address);
  }

  // The request itself.
  cut = false;
  failure = {};
  const std::string request_text = ReadWholeFile(srif.RequestList, kMostRequestBytes, &cut, &failure);
  if (failure.dos_error != 0) {
    WarnLine("request list " + Shown(srif.RequestList) + " not read: " + failure.Detail() + ": nothing is answered");
    SettleResponseList();
    return kExitRequestListUnreadable;
  }
  if (cut) {
    WarnLine("request list " + Shown(srif.RequestList) + " is longer than " +
             DecimalText(static_cast<std::int64_t>(kMostRequestBytes)) + " bytes: the rest is not read");
  }
  const std::vector<SessionRequestLine> lines = ParseSessionRequestList(request_text);

  // The board: the mailer's folders when it has them, the BBS's files.
  Text255 netmail_folder, semaphore_folder;
  if (!platform::EnvironmentValue("FD").empty()) {
    ResolveMailerPaths(false, Text255());
    netmail_folder = Paths().NetmailFolder;
    semaphore_folder = Paths().SemaphoreFolder;
  }
  limits.SemaphoreFolder = semaphore_folder;
  const Text255 ra_folder = StripTrailingBackslash(Text255::Cut(platform::EnvironmentValue("RA")));
  WarnOnceIfRaUnset();
  AreaFile area_file;
  area_file.Open(ra_folder).OrFail();
  ConfigRecord config;
  ReadConfigRecord(ra_folder, &config).OrFail();
  const Text255 file_base_folder = config.FileBaseFolder();
  UserFile users;
  users.Open(config.UserFileFolder()).OrFail();
  std::vector<AreaRecord> areas;
  area_file.Rewind();
  while (!area_file.AtEnd()) areas.push_back(area_file.ReadNext());
  area_file.Close().Ignore();

  const Requester who = SettleRequester(srif, akas, settings, users);
  limits.Level = who.level;
  LogLine(kLogRequest, "session request from " + aka_text + " (sysop " + Quoted(srif.Sysop) + ", not checked), " +
                           (srif.Protected ? "PROTECTED" : "UNPROTECTED") + ", " +
                           (srif.Listed ? "LISTED" : "UNLISTED") + ", CallerID " + Remote(srif.CallerId) + ": " +
                           DecimalText(static_cast<std::int64_t>(lines.size())) + " names, " + who.said);
  Tally(RunTally::kRequest);

  // Every name answered in turn; nothing is written yet.
  SessionSearch search(file_base_folder, std::move(areas), limits);
  std::vector<NameResult> results;
  results.reserve(lines.size());
  const std::string magic = UpperCaseText(settings.FilesMagic);
  search.Prepare(lines, magic);
  bool files_listed = false;
  for (const SessionRequestLine& line : lines) {
    NameResult result;
    result.line = &line;
    if (!magic.empty() && UpperCaseText(line.Name) == magic) {
      result.files_list = true;
      std::string text;
      if (files_listed) {
        result.answer.Outcome = SessionOutcome::kSent;
      } else if (search.PastDeadline() || !search.ListEveryFile(&text)) {
        result.answer.Outcome = SessionOutcome::kNotInTime;
        result.answer.Why = "not answered in time";
      } else if (std::string path = WriteFilesList(settings, akas.empty() ? FtnAddress{} : akas.front(), text);
                 !path.empty()) {
        files_listed = true;
        g_response.generated = path;
        g_response.lines.push_back("-" + path);
        result.answer.Outcome = SessionOutcome::kSent;
        LogLine(kLogSent, "sent " + QuotedName(line.Name) + ": the list of files, " + Shown(path));
      } else {
        result.answer.Outcome = SessionOutcome::kNotAvailable;
        result.answer.Why = "the list of files could not be made";
      }
    } else {
      result.answer = search.Answer(line);
    }
    const SessionOutcome outcome = result.answer.Outcome;
    if (outcome == SessionOutcome::kSent && result.answer.Files.empty() && !result.files_list) {
      LogLine(kLogSent, "already listed " + QuotedName(line.Name) + ": its files go once in this session");
    }
    if (outcome != SessionOutcome::kSent) {
      if (outcome != SessionOutcome::kUpToDate) Tally(RunTally::kFailure);
      LogLine(kLogFailed, (outcome == SessionOutcome::kUpToDate ? "up to date " : "failed ") + QuotedName(line.Name) +
                              ": " + (result.answer.Why.empty() ? OutcomeText(outcome) : result.answer.Why));
    }
    results.push_back(std::move(result));
  }

  search.CloseHeaderFiles();

  // The list goes in place whole, then each file is counted; the hooks cut the list back
  // to what was counted if the run ends between.
  g_response.fixed = g_response.lines.size();
  for (const NameResult& result : results) {
    for (const SessionFile& file : result.answer.Files) g_response.lines.push_back("+" + file.HostPath);
  }
  {
    platform::SignalHold hold;
    if (!PublishList(ListBytes(g_response.lines.size()), &failure)) {
      g_response.settled = true;
      if (!g_response.generated.empty()) platform::DeleteFile(g_response.generated).Ignore();
      RuntimeError(failure.dos_error == 0 ? kAccessDenied : failure.dos_error,
                   "response list not written: " + failure.Detail() + "; nothing was sent or counted");
    }
    g_response.published = true;
    std::map<std::int32_t, HeaderFile> header_files;
    for (const NameResult& result : results) {
      for (const SessionFile& file : result.answer.Files) {
        // A record another program holds is waited for while the session has time left,
        // and at least a second; a count that cannot be made ends the run, the list cut
        // back to what was counted.
        const long long left = limits.DeadlineMs - platform::MonotonicMilliseconds();
        const auto wait = std::chrono::milliseconds(std::clamp<long long>(left, 1000, kCountLockWait.count()));
        CountFile(file_base_folder, file, &header_files, users, who.matched ? who.user_index : -1, wait,
                  &g_response.counted);
        LogSent(result, file);
      }
    }
    SyncCounted(&header_files, users, who.matched && g_response.counted > 0);
    g_response.settled = true;
  }
  users.Close().Ignore();

  if (!akas.empty()) StoreFailureNotice(srif, akas.front(), settings, results, netmail_folder);

  std::int64_t sent = 0, failed = 0, up_to_date = 0;
  for (const NameResult& result : results) {
    if (result.answer.Outcome == SessionOutcome::kSent) {
      ++sent;
    } else if (result.answer.Outcome == SessionOutcome::kUpToDate) {
      ++up_to_date;
    } else {
      ++failed;
    }
  }
  const long long took = platform::MonotonicMilliseconds() - started;
  LogLine(kLogRun, "session end: " + DecimalText(static_cast<std::int64_t>(g_response.counted)) + " files sent (" +
                       DecimalText(search.BytesChosen()) + " bytes) for " + DecimalText(sent) + " names, " +
                       DecimalText(failed) + " failed, " + DecimalText(up_to_date) + " up to date, in " +
                       DecimalText(took / 1000) + "." + std::string(took % 1000 < 100 ? "0" : "") +
                       std::string(took % 1000 < 10 ? "0" : "") + DecimalText(took % 1000) + " s");
  return 0;
}

}  // namespace tolvex
