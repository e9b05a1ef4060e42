#pragma once
// The request is the only record of what a remote system asked for, so it outlives every
// run that did not answer it. While it is answered it is held in its folder under its own
// name with ".held" appended, a name the numbering, the scan and the viewer pass over, with
// its journal (request_journal.h) and the room reserved for its put-back beside it.
// Answered in full, the held file goes, then the two beside it. A run that ends early (a
// failure, a signal) puts back what is left, into the room: the request's first 190 bytes,
// its kludge lines, the units not yet answered, so that the next run answers them as this
// one would have. A run killed outright leaves it held: the next run answers it from its
// journal (leftover_requests.h).

#include <cstdint>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "msgstore/msg_header.h"
#include "request/request_extraction.h"

namespace tolvex {

struct RequestContext;

// Where the line loop stands. A unit is what one pass of the loop reads: one line of the
// request list, or two when the first leaves the name empty.
struct AnswerProgress {
  std::int64_t UnitStart = 0;  // list offset where the unit being answered begins
  std::int64_t UnitEnd = 0;    // and where the next one begins
  std::int64_t ListEnd = -1;   // where the units within the cap end; -1: the end of the list
  Text255 PasswordBefore;      // the password in force as the unit began
  Text255 PasswordAfter;       // the password the next unit begins with
  bool ReplyStored = false;    // a reply of this unit is stored: it counts as answered
  std::string PendingCounts;   // a stored reply whose counts are not all raised yet
};

enum class HoldOutcome {
  kHeld,     // the request is out of the folder, under its held name
  kChanged,  // the file under the name is not the one read (the mailer renumbered): left
};

// Takes the request of the context out of the folder and registers it, so that a run that
// ends early puts it back. Other names of the same file in the folder (hard or symbolic
// links) go with it. A rename that fails ends the run, with the request still in place.
HoldOutcome HoldRequest(RequestContext& context);

// A request left held by an earlier run, with its journal: registered as the one held now,
// its journal written on, so that this run answers it from where that run stopped.
void AdoptHeldRequest(RequestContext& context, const std::string& held_host);

// The journal of the request held now, or null when none is held.
class RequestJournal;
RequestJournal* HeldJournal();

// The request is answered: the held file goes, then its journal and its room, and nothing
// is registered any more.
void ReleaseHeldRequest();

// The run's request list, removed at every early end even when no request is held yet
// (it holds the passwords a caller sent; the request in the folder is the record).
void SetRunRequestList(const Text255& list_path);
const Text255& RunRequestList();

// Removes the request list: when it stays (it holds the passwords a caller sent), stderr
// says so. A list that is not there is no failure.
void RemoveRequestList(const Text255& list_path);

// For the ends of a run the program does not choose (the failure report, a signal): says
// which stored reply lacks its counts, puts back what is left of the held request, and
// removes the request list.
void PutBackHeldRequest();

// carried, when not empty, is the password in force as the first unit of lines begins:
// "!" + carried goes in place of that unit's empty first line, or before its only line,
// unless the unit sets its own.
void CarryPasswordIntoFirstUnit(std::vector<std::string>& lines, const Text255& carried);

// The body of a put-back request: each kludge line and each list line ended by CR, then
// the NUL that ends a stored body.
std::vector<std::uint8_t> PutBackBody(const std::vector<std::string>& kludges,
                                      const std::vector<std::string>& lines);

}  // namespace tolvex
