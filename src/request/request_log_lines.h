#pragma once
// What the request log and stderr say about one request: who sent it and as whom it
// runs, one line per reply (what was sent, or why a name failed), and the warnings met on
// the way (RA unset, an index passed over, an attached file that is not on disk). The
// search calls these at the points where things happen; the wording lives here.

#include <cstdint>
#include <string>

#include "common/bounded_text.h"
#include "bbsfiles/area_record.h"
#include "bbsfiles/header_entry.h"
#include "msgstore/msg_header.h"
#include "platform/io_status.h"
#include "request/request_context.h"

namespace tolvex {

// Why nothing went for a name, from the worst case the search met: a name in no area open
// to the level, a matching file whose password did not match, or one marked not to be
// delivered (its blocking flags kept for the line), or one that passed but whose file is
// not on disk, which tells the sysop most.
enum class MissReason { kNotFound, kWrongPassword, kNotAvailable, kNotOnDisk };
struct SearchMiss {
  MissReason reason = MissReason::kNotFound;
  std::uint8_t flags = 0;  // the blocking flags set, for kNotAvailable
};

// The reason of a matching header that did not pass.
SearchMiss MissOf(const HeaderEntry& header);
// The one of the two that tells more: not available over a wrong password over not found.
SearchMiss WorseMiss(const SearchMiss& a, const SearchMiss& b);
// "not found in any area open to level 10", "found, but the password did not match", ...
std::string MissText(const SearchMiss& miss, std::int32_t level);

// "NAME (Z:N/F.P)": the sender and its address, escaped.
std::string SenderText(const MsgHeader& request);

// "request 12.MSG from NAME (Z:N/F.P)"
void LogRequestReceived(const MsgHeader& request, MsgNumber number);
// The requester as settled: the matched user and its level, or the default level; the
// request is counted in the run's tally.
void LogRequesterSettled(const RequestContext& context);

// One delivery of a name: "+ sent" with its reply's number, or "+ counted" for a file
// that goes without a reply (flag 0x20).
void LogDelivery(const RequestContext& context, const Text255& name, const AreaRecord& area,
                 const Text255& area_text, const HeaderEntry& header);
// Whether the file a file-attach reply would name is there; when it is not, a warning
// names it, its DOS and host path and why.
bool AttachedFileOnDisk(const Text255& name, const AreaRecord& area, const Text255& area_text);

// "- failed NAME: why; reply N.MSG", after the failure reply was stored.
void LogFailedName(const RequestContext& context, const Text255& name, const SearchMiss& miss);

// "- not answered: K names for NAME: at most N per request; reply M.MSG", after the one
// reply about the names beyond the most a request may have answered.
void LogNamesNotAnswered(const RequestContext& context, std::int64_t names);

// An area whose index cannot be opened is passed over: said once per index file a run.
void WarnAreaPassedOver(const Text255& area_text, const AreaRecord& area,
                        const platform::IoFailure& why);
// RA unset or empty: said once a run, when the first request opens the BBS's files.
void WarnOnceIfRaUnset();

}  // namespace tolvex
