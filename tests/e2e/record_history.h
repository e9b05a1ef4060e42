#pragma once
// The story of every record that the program and the BBS both change, told from both logs
// (the program's trace, the BBS's own log) and checked against the bytes the files end
// with. Every state a record goes through is unique (the BBS stamps its operation number
// into each change, the program raises a counter), so each write names the state it was
// based on, and the final bytes name the chain of writes that survived. A write not on
// that chain was lost; it is allowed only where the two read-modify-writes overlapped:
// a BBS change that fell between the program's re-read and its write, or a program change
// that fell between the BBS's read and write (the BBS's own race, counted apart).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "e2e/peer_processes.h"

namespace tolvex::e2e::peers {

// One line of the program's trace (see platform/record_trace.h).
struct TraceEvent {
  std::int64_t start = -1, end = -1;
  std::string run;  // "<pid>.<ns>": one run of the program, whatever pids were reused
  std::string event;
  std::int64_t offset = -1, length = -1;
  std::string bytes;
  std::string host_path;
};
std::vector<TraceEvent> ReadTrace(const std::string& path);

// A record either side may change, and what the program may do to it.
struct WatchedRecord {
  std::string label;      // "FDB3.HDR record 0 (TETRIS.ZIP)"
  std::string host_path;
  std::int64_t offset = 0;
  std::size_t size = 0;
  bool is_header = false;
  std::uint32_t kilobytes = 0;     // a header's file, in whole kilobytes
  bool program_writes = false;     // false: the program must never write it
  std::string initial;             // the bytes before any run
};

struct RecordHistory {
  std::vector<std::string> problems;
  int bbs_changes = 0;
  int program_writes = 0;
  int bbs_changes_lost_in_window = 0;   // between the program's re-read and write
  int program_changes_lost_to_bbs = 0;  // between the BBS's read and write
  int torn_reads = 0;                   // a read that met a write of the other side halfway
  std::map<std::string, int> writes_done;    // the program's, by label
  std::map<std::string, int> writes_unsure;  // begun by a run killed before it was done
};

// times_from..times_to: the monotonic times the runs of the suite fell within.
RecordHistory CheckRecordHistory(const std::vector<WatchedRecord>& records, const std::vector<TraceEvent>& trace,
                                 const std::vector<BbsChange>& bbs, std::int64_t times_from,
                                 std::int64_t times_to);

}  // namespace tolvex::e2e::peers
