#include "request/request_log_lines.h"

#include <set>
#include <string>

#include "common/diagnostics.h"
#include "common/request_log_file.h"
#include "common/text_helpers.h"
#include "msgstore/msg_writer.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "replies/file_attach_reply.h"
#include "request/file_search.h"

namespace tolvex {
namespace {

std::string Remote(std::string_view text) { return EscapeRemoteText(text, Backslashes::kDoubled); }
std::string FromBbs(std::string_view text) { return EscapeRemoteText(text, Backslashes::kKept); }

std::string Quoted(std::string_view name) { return "\"" + Remote(name) + "\""; }

std::string HexByte(std::uint8_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[value >> 4] + kHex[value & 0xF];
}

// "2:280/5.3": where the request came from, and where its replies go.
std::string SenderAddress(const MsgHeader& request) {
  return DecimalText(request.OrigZone) + ":" + DecimalText(request.OrigNet) + "/" +
         DecimalText(request.OrigNode) + "." + DecimalText(request.OrigPoint);
}

std::string AreaText(const Text255& area_text, const AreaRecord& area) {
  return "area " + area_text.Str() + " (" + FromBbs(area.AreaName().View()) + ")";
}

// A DOS path and the host path it stands for, as the detail lines give them.
std::string BothPaths(std::string_view dos_path, const std::string& host_path) {
  std::string text = FromBbs(dos_path);
  std::string host = platform::AbsoluteHostPath(host_path);
  if (!host.empty() && host != dos_path) text += " (" + FromBbs(host) + ")";
  return text;
}

}  // namespace

std::string SenderText(const MsgHeader& request) {
  return Remote(request.FromUserName.View()) + " (" + SenderAddress(request) + ")";
}

SearchMiss MissOf(const HeaderEntry& header) {
  std::uint8_t blocking = header.FileFlags() & (kFlagBlockedA | kFlagBlockedB);
  if (blocking != 0) return {MissReason::kNotAvailable, blocking};
  return {MissReason::kWrongPassword, 0};
}

SearchMiss WorseMiss(const SearchMiss& a, const SearchMiss& b) {
  if (a.reason != b.reason) return a.reason > b.reason ? a : b;
  return {a.reason, static_cast<std::uint8_t>(a.flags | b.flags)};
}

std::string MissText(const SearchMiss& miss, std::int32_t level) {
  switch (miss.reason) {
    case MissReason::kWrongPassword:
      return "found, but the password did not match";
    case MissReason::kNotAvailable:
      return "found, but not available (flags " + HexByte(miss.flags) + ")";
    case MissReason::kNotOnDisk:
      return "not on disk";
    case MissReason::kNotFound:
      break;
  }
  return "not found in any area open to level " + DecimalText(level);
}

void LogRequestReceived(const MsgHeader& request, MsgNumber number) {
  LogLine(kLogRequest, "request " + DecimalText(number) + ".MSG from " + SenderText(request));
}

void LogRequesterSettled(const RequestContext& context) {
  Tally(RunTally::kRequest);  // a request counts once it is answered
  std::string text = SenderText(*context.Request) + ": ";
  if (context.RequesterMatched) {
    text += "user " + Remote(context.RequesterName) + " (record " +
            DecimalText(context.UserIndex + 1) + " of USERS.BBS), level " +
            DecimalText(context.SecurityLevel);
  } else {
    text += "no user/password match, default level " + DecimalText(context.SecurityLevel);
  }
  LogLine(kLogRequest, text);
}

void LogDelivery(const RequestContext& context, const Text255& name, const AreaRecord& area,
                 const Text255& area_text, const HeaderEntry& header) {
  Tally(RunTally::kFileSent);
  std::string what = Quoted(name.View()) + " to " + SenderText(*context.Request) + ": " +
                     AreaText(area_text, area) + ", " + DecimalText(header.FileSize()) + " bytes, ";
  if (header.FileFlags() & kFlagNoAttach) {
    LogLine(kLogSent, "counted " + what + "no file-attach reply (flag 0x20)");
    return;
  }
  Tally(RunTally::kReply);
  const std::string& reply = LastStoredMessageName();
  LogLine(kLogSent, "sent " + what + "reply " + reply);
}

bool AttachedFileOnDisk(const Text255& name, const AreaRecord& area, const Text255& area_text) {
  Text255 path = FileAttachSubject(area, name);
  platform::ResolvedPath resolved = platform::ResolveExistingFile(path.View(), platform::Proof::kThisRequest);
  if (resolved.ok) return true;
  WarnLine(Quoted(name.View()) + " of " + AreaText(area_text, area) + " is not on disk: " +
           BothPaths(path.View(), resolved.host) + ": " + resolved.reason + "; answered as not found");
  return false;
}

void LogFailedName(const RequestContext& context, const Text255& name, const SearchMiss& miss) {
  Tally(RunTally::kReply);
  Tally(RunTally::kFailure);
  LogLine(kLogFailed, "failed " + Quoted(name.View()) + " for " + SenderText(*context.Request) + ": " +
                          MissText(miss, context.SecurityLevel) + "; reply " + LastStoredMessageName());
}

void LogNamesNotAnswered(const RequestContext& context, std::int64_t names) {
  Tally(RunTally::kReply);
  Tally(RunTally::kFailure);
  LogLine(kLogFailed, "not answered: " + DecimalText(names) + " names for " + SenderText(*context.Request) +
                          ": at most " + DecimalText(context.Run->MaxUnits) + " per request; reply " +
                          LastStoredMessageName());
}

void WarnAreaPassedOver(const Text255& area_text, const AreaRecord& area,
                        const platform::IoFailure& why) {
  static std::set<std::string> warned;  // the same index would be met for every name
  if (!warned.insert(why.dos_path).second) return;
  WarnLine(AreaText(area_text, area) + " passed over: its index cannot be opened: " + why.Detail());
}

void WarnOnceIfRaUnset() {
  static bool warned = false;
  if (warned || !platform::EnvironmentValue("RA").empty()) return;
  warned = true;
  WarnLine("RA is unset: CONFIG.RA and FILES.RA are looked for in the root folder (" +
           BothPaths("\\FILES.RA", platform::ResolveForCreate("\\FILES.RA").host) +
           "); set RA to the BBS's folder");
}

}  // namespace tolvex
