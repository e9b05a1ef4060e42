#pragma once
// The sweeps: one board run again and again, a file operation failing or a signal coming
// at one moment of the run each time. After each run the promises of an early end are
// checked on what it left; then the next run, without faults, must leave the tree of one
// clean run. The board's requests carry what each of their units should be answered
// with, written out here, so that nothing of the check is taken from the program.
//
// Knobs (environment of the test program):
//   TOLVEX_SWEEP=full        every case; otherwise a seeded sample (the one CI runs)
//   TOLVEX_SWEEP_SEED=N      the sample's seed (printed with every failure)
//   TOLVEX_SWEEP_RUNS=N      runs with a signal at a random moment (sample 8, full 400)
//   TOLVEX_SWEEP_SHARD=I/N   only the cases I, I+N, I+2N, ... (scripts/reliability)
//   TOLVEX_SWEEP_REPORT=FILE append the figures of the cases run (scripts/reliability)

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "e2e/request_fixture.h"

namespace tolvex::e2e::sweep {

// ---- promises ----

// One promise of an early end: its id (shared with docs/reliability.md), what it says,
// and how the sweeps check it.
struct Promise {
  const char* id;
  const char* says;
  const char* how;
};
const std::vector<Promise>& Promises();

// Counts one check of promise `id` and whether it held; returns held.
bool Checked(const char* id, bool held);

// A check of a promise: fails the test with the promise's id when it does not hold. The
// ids given here are the ones docs/reliability.md must list (a test compares them).
#define PROMISE_CHECK(id, condition)                                                 \
  switch (0)                                                                         \
  case 0:                                                                            \
  default:                                                                           \
    if (::tolvex::e2e::sweep::Checked(id, static_cast<bool>(condition))) {          \
    } else                                                                           \
      ADD_FAILURE() << "promise " << id << " broken: "

// Figures of the cases run (faults injected, signals raised, worlds, runs).
void CountFigure(const std::string& name, std::int64_t amount = 1);
// Appends the figures and the promise counts to TOLVEX_SWEEP_REPORT, when set; once per
// test, then starts counting afresh.
void WriteReport(const std::string& sweep);

// ---- the knobs ----

bool FullSweep();
std::uint32_t SweepSeed(std::uint32_t sample_seed);
int RandomRuns(int sample, int full);
// Whether case `index` is this shard's.
bool InShard(std::size_t index);

// ---- the board and its answers ----

// One unit of a request (one list line, or an empty line and the next) and its answer.
struct Unit {
  std::string lines;  // as the request holds them, each ended by CR
  std::string first;  // how it stands first in a put-back: the password in force put in
  std::string name;   // the name the reply quotes or sends
  int area = 0;       // the area it is sent from (1-based); 0: a failure reply
  std::size_t file = 0;
};

struct Request {
  std::string file_name;
  MsgHeader header;
  std::string kludges;  // kludge lines, each ended by CR
  int user = -1;        // the account it is counted to (0-based); -1: none matched
  std::vector<Unit> units;

  std::string Body() const;                  // kludges and every unit's lines
  std::string RestFrom(std::size_t unit) const;  // the lines a put-back from `unit` holds
};

struct SweepBoard {
  board::Board board;  // the requests among its messages
  std::vector<Request> requests;
};

// Two requests: Sam Caller (matched by name and password) for a file, a file with a
// password, an empty line with that password carried to a file that has it, a missing
// file; a stranger (the default level) for a file above its level and a public file.
SweepBoard TwoRequestBoard();
// `count` requests from three senders, three or four names each.
SweepBoard ManyRequestBoard(int count);

// ---- moments of a run ----

// What a file operation works on, read from where it stands in the run.
enum class Kind {
  kSetup,        // SETUP.FD
  kScanned,      // a message the scan reads the header of
  kRequest,      // the request being extracted
  kList,         // the request list
  kHold,         // the rename that holds the request
  kHeldBeside,   // the journal of a held request, or the room reserved for its put-back
  kAreas,        // FILES.RA
  kConfig,       // CONFIG.RA
  kUsers,        // USERS.BBS
  kIndex,        // FDB<n>.IDX
  kHeader,       // FDB<n>.HDR
  kDescription,  // FDB<n>.TXT
  kReply,        // a reply (or a put-back) being stored
  kOther,
};
const char* KindName(Kind kind);

struct Moment {
  std::string op;    // open, create, read, write, close, link, rename, delete
  std::string name;  // the file's base name
  int nth = 0;       // among the run's operations of this op on this name, letter case ignored
  int index = 0;     // among all operations of the run, from 1
  Kind kind = Kind::kOther;
  int area = 0;      // kIndex, kHeader, kDescription: the area
  bool list_at_end = false;  // kList close: the list closed once answered
  // op:name:nth, the moment in the rule language of TOLVEX_FAULTS
  std::string Rule() const;
  std::string Describe() const;
};

// ---- a board on disk and its clean run ----

class Sweep {
 public:
  explicit Sweep(SweepBoard board, RunOptions options = {});

  const SweepBoard& board() const { return board_; }
  const RunOptions& options() const { return options_; }
  // The tree one clean run leaves (Snapshot), and every file operation it makes.
  const std::map<std::string, std::string>& CleanTree() const { return clean_tree_; }
  const std::vector<Moment>& CleanMoments() const { return clean_moments_; }
  // How long the clean run lasted after the test's first look at it.
  double CleanSeconds() const { return clean_seconds_; }

  // The operations of a run with these faults, in order.
  std::vector<Moment> Record(const std::string& faults) const;

 private:
  SweepBoard board_;
  RunOptions options_;
  std::map<std::string, std::string> clean_tree_;
  std::vector<Moment> clean_moments_;
  double clean_seconds_ = 0;
};

// ---- what a run should end with ----

enum class Effect {
  kAsClean,         // the next run leaves the clean tree
  kRequestSkipped,  // a request waits for the next run: replies may take other numbers
  kAreaPassedOver,  // one name may get a failure reply: its area's index was not opened
};

struct Expected {
  bool signal = false;  // a signal: status 255 and "ended by"
  bool signal_may_miss = false;  // a signal sent from outside may come after the run's end
  bool tolerated = false;
  int status = 0;
  Effect effect = Effect::kAsClean;
  int area = 0;  // kAreaPassedOver
  std::string names;  // the file the stderr detail must name
};

// The table: how a failure of `error` ("ENOENT", "EACCES", "EIO", "ENOSPC", "short") at
// this moment ends the run.
Expected ExpectedFailure(const Moment& moment, const std::string& error);
// The errors a sweep tries at a moment: the four errors, and a short read or write.
std::vector<std::string> ErrorsFor(const Moment& moment);

// Runs the board once with `faults`, checks every promise on what the run left, mends
// what stderr says a sysop must mend (a request that could not be put back), runs it again
// without faults and checks the tree against the clean one.
void RunAndCheck(const Sweep& sweep, const std::string& faults, const Expected& expected,
                 const std::function<bool(int)>& while_running = nullptr);

// The first difference between two trees (Snapshot), or empty when they are the same.
std::string TreeDifference(const std::map<std::string, std::string>& actual,
                           const std::map<std::string, std::string>& expected);

// "seed 7: ..." for SCOPED_TRACE, with the knobs to run the same case again.
std::string Trace(std::uint32_t seed, const std::string& what, const std::string& faults);

}  // namespace tolvex::e2e::sweep
