#pragma once
// The journal of a held request: N.MSG.journal beside N.MSG.held, a text file written
// only at its end, each line made durable (fsync) before the step it records is taken.
// It says which units of the request are answered, and before each reply, what the reply
// will be (its number) and which counts it will raise, with their values before. A run
// that finds a held request with its journal answers it from exactly where the journal
// stops: no answered unit again; for the unit in flight, a reply that exists keeps it and
// gets the counts it lacks, a reply that does not exist is written. The journal holds no
// password and no line of the request; it goes with the held file.
//
// Lines:  held SIZE
//         intent UNIT SEQ REPLY AREA POSITION BEFORE USER COUNT KB_A KB_B KILOBYTES
//         counted UNIT SEQ header|user   (that raise is made and synced)
//         done UNIT
//         backed          (what is left was written to the room, which is then renamed
//                          into place: with the room gone, the request is back)
// UNIT -1 is the reply about the names past the cap; SEQ counts the replies of one unit;
// REPLY -1 is a delivery with no reply (a file counted only); AREA "-" and USER -1 when
// nothing is counted.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "bbsfiles/count_raise.h"
#include "msgstore/msg_header.h"
#include "platform/host_files.h"

namespace tolvex {

inline constexpr std::string_view kHeldSuffix = ".held";
inline constexpr std::string_view kJournalSuffix = ".journal";
inline constexpr std::string_view kRoomSuffix = ".room";

// "…/12.MSG.held" -> "…/12.MSG.journal", "…/12.MSG.room"
std::string JournalPathOf(const std::string& held_host);
std::string RoomPathOf(const std::string& held_host);

// What one delivery raises, with the values before, so that a later run can tell whether
// the raise was made.
struct CountIntent {
  std::string area_text;  // empty: nothing counted
  std::int32_t position = 0;
  std::uint16_t before = 0;
  std::int32_t user_index = -1;  // -1: no account counted
  UserCounts user_before;
  std::uint32_t kilobytes = 0;
};

struct ReplyIntent {
  std::int64_t unit = 0;
  int seq = 0;
  MsgNumber reply = kNoMsgNumber;
  CountIntent counts;
  bool header_counted = false;  // the journal says the raise was made
  bool user_counted = false;
};

struct JournalState {
  bool held = false;           // the journal's first line is there
  bool told = false;           // the reply about the names past the cap is done
  bool backed = false;         // a put-back was begun (see "backed")
  std::int64_t done_units = 0;  // units 0 .. done_units - 1 are answered
  // The replies begun of the unit in flight (done_units), or of the cap's reply (-1) while
  // it is not done, by (unit, seq): the number of the last try, the values before of the first.
  std::map<std::pair<std::int64_t, int>, ReplyIntent> intents;
  const ReplyIntent* Intent(std::int64_t unit, int seq) const;
};

// Reads a journal; a line cut short at the end (a write the run did not finish) is no line.
JournalState ReadJournal(const std::string& host_path);

// The journal a run writes. Every failure ends the run by the failure convention (the
// step it would record is then not taken).
class RequestJournal {
 public:
  // A new journal for a held request of `request_size` bytes; on a failure nothing is
  // left, and the step that failed is told ("create", "write").
  platform::ReserveFailure Begin(const std::string& host_path, std::int64_t request_size);
  // The journal of a request held by an earlier run, written on from where it stops.
  void Continue(const std::string& host_path);
  bool IsOpen() const { return file_.IsOpen(); }
  void Intent(const ReplyIntent& intent);
  // After a raise of the delivery's counts is written and synced.
  void Counted(std::int64_t unit, int seq, bool header);
  void Done(std::int64_t unit);
  // Before the room with what is left is renamed into place; 0 or the errno (not fatal:
  // the caller then leaves the request held).
  int Backed();
  void Close() { file_.Close(); }
  const std::string& HostPath() const { return file_.HostPath(); }

 private:
  void Append(const std::string& line);
  platform::AppendFile file_;
};

}  // namespace tolvex
