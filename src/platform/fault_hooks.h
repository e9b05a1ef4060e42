#pragma once
// Fault injection for tests. Every file operation of the platform layer asks CheckFault
// first, naming the host file it is about to touch. In the shipped program the answer is
// always "go ahead": the rule table exists only in the test build of the platform layer,
// where tests (or TOLVEX_FAULTS, for the test build of the program) fill it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/write_fully.h"

namespace tolvex::platform {

// kSync: a file's fsync; kSyncFolder: a folder's (its names made durable), which never fails.
enum class FaultOp { kOpen, kCreate, kRead, kWrite, kClose, kLink, kRename, kDelete, kSync, kSyncFolder };

struct FaultDecision {
  int error = 0;          // errno to fail with; 0 lets the operation run
  bool short_io = false;  // a write stores half its bytes, a read gets half of what it asked
};

// The decision for the operation about to run on host_path. Runs a rule's action first.
// Every file operation passes here, so a signal that came ends the run here too.
FaultDecision CheckFault(FaultOp op, std::string_view host_path);

// As CheckFault, for an operation that changes nothing the run's memory keeps a copy of
// and is no step of the DOS program's (an append to a held request's journal; a sync):
// no moment at which proofs are made again, unless a rule's action plays another program
// there. With check_signal false the caller makes the signal check itself, after the
// operation (a sync made in one call with its write).
FaultDecision CheckUncountedFault(FaultOp op, std::string_view host_path, bool check_signal = true);

// How many file operations other than reads, closes, syncs and the run's bookkeeping have
// asked CheckFault so far, and rules' actions run: a proof the run's memory made since the
// last one stands for "now".
std::uint64_t FileOperationCount();
// A wait counts as one: what was proved before it is proved again after it.
void CountWaitAsOperation();

// A folder's sync: recorded and open to a rule's action (a crash, say) like any file
// operation, but neither failed nor a point where a signal ends the run: it belongs to the
// step it makes durable.
void CheckFolderSync(std::string_view host_folder);

// The platform layer's every write: the hook's decision first (an error is reported as
// the write's own, a short decision stores half), then the one write loop.
WriteFullyResult WriteWithFaultHook(std::string_view host_path, int fd, const void* data,
                               std::size_t size, std::int64_t offset = -1);
// The same, the bytes durable when it returns (WriteFullySynced); a short decision stores
// half, unsynced.
WriteFullyResult WriteSyncedWithFaultHook(std::string_view host_path, int fd, const void* data,
                                     std::size_t size, std::int64_t offset = -1);

struct FaultRule {
  FaultOp op = FaultOp::kOpen;
  std::string name;      // case-blind shell pattern matched against the file's base name
  int nth = 1;           // the nth matching operation fires (1-based); 0 fires every time
  int error = 0;         // errno to fail with, or 0 for none
  bool short_io = false;
  std::function<void()> action;  // run just before the operation, when the rule fires
  bool any_op = false;           // matches every operation ("any" in the rule language)
};

// Whether a write of `size` bytes at `offset` (-1: at the end) of the file open on fd
// finds the disk full (the test build's "fill" rule): only a write that needs blocks the
// file has not got allocated does. Always false in the shipped program.
bool DiskFullFor(int fd, std::int64_t offset, std::size_t size);

// Tests only; linked from the hooked platform build. Return false where hooks are absent.
bool FaultHooksAvailable();
void AddFaultRule(FaultRule rule);
void ClearFaultRules();

// "op:name:nth:error" rules separated by ";", error an errno name (ENOSPC, EIO, EACCES,
// ENOENT, EMFILE, ...), "short", or an action that plays another program's part at that
// moment: "signal=SIGTERM", "touch=PATH", "rename=FROM>TO", "poke=PATH@OFFSET=HEX" (and the
// others listed beside ParseAction: through a mapping, times kept, mkdir, remove). An
// action lets the operation run, so rules for one moment can be stacked. Used by the test
// build of the program. Two more:
//   "crash=1"  a power cut at that moment, as SQLite's test file system simulates one: the
//              run stops there, and every write that no fsync made durable is undone (a
//              file's bytes since its last fsync, a folder's names since its last fsync),
//              over the tree of drive C (TOLVEX_DRIVE_C) and the working folder as they
//              stood when the rules were read. The run then ends by SIGKILL.
//   "fill=1"   the disk is full from that moment on: this operation and every later one
//              that needs room (a create, a write, a link, a reservation) fail with ENOSPC.
//              nth counts as for any rule; name "*" and the op "any" match every operation.
bool ParseFaultRules(std::string_view text, std::string* problem);

// What the crash simulator of the test build is told: the file open on fd, or the folder,
// was just made durable by fsync. No-ops in the shipped program.
void NoteFileSynced(int fd);
void NoteFolderSynced(const std::string& host_folder);

// TOLVEX_FAULTS_RECORD=FILE makes the test build of the program append one line per
// CheckFault call to FILE, "op name" (name: the file's base name), so that a test can
// list every file operation a run makes and then fail each one in turn. Tests in one
// process set it here; an empty path stops the recording.
void RecordFaultChecks(std::string host_path);

}  // namespace tolvex::platform
