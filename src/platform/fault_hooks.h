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

enum class FaultOp { kOpen, kCreate, kRead, kWrite, kClose, kLink, kRename, kDelete, kSync };

struct FaultDecision {
  int error = 0;          // errno to fail with; 0 lets the operation run
  bool short_io = false;  // a write stores half its bytes, a read gets half of what it asked
};

// The decision for the operation about to run on host_path. Runs a rule's action first.
// Every file operation passes here, so a signal that came ends the run here too.
FaultDecision CheckFault(FaultOp op, std::string_view host_path);

// How many file operations other than reads and closes have asked CheckFault so far: a
// proof the run's memory made since the last one stands for "now".
std::uint64_t FileOperationCount();
// A wait counts as one: what was proved before it is proved again after it.
void CountWaitAsOperation();

// The platform layer's every write: the hook's decision first (an error is reported as
// the write's own, a short decision stores half), then the one write loop.
WriteFullyResult WriteWithFaultHook(std::string_view host_path, int fd, const void* data,
                               std::size_t size, std::int64_t offset = -1);

struct FaultRule {
  FaultOp op = FaultOp::kOpen;
  std::string name;      // case-blind shell pattern matched against the file's base name
  int nth = 1;           // the nth matching operation fires (1-based); 0 fires every time
  int error = 0;         // errno to fail with, or 0 for none
  bool short_io = false;
  std::function<void()> action;  // run just before the operation, when the rule fires
};

// Tests only; linked from the hooked platform build. Return false where hooks are absent.
bool FaultHooksAvailable();
void AddFaultRule(FaultRule rule);
void ClearFaultRules();

// "op:name:nth:error" rules separated by ";", error an errno name (ENOSPC, EIO, EACCES,
// ENOENT, EMFILE, ...), "short", or an action that plays another program's part at that
// moment: "signal=SIGTERM", "touch=PATH", "rename=FROM>TO", "poke=PATH@OFFSET=HEX" (and the
// others listed beside ParseAction: through a mapping, times kept, mkdir, remove). An
// action lets the operation run, so rules for one moment can be stacked. Used by the test
// build of the program.
bool ParseFaultRules(std::string_view text, std::string* problem);

// TOLVEX_FAULTS_RECORD=FILE makes the test build of the program append one line per
// CheckFault call to FILE, "op name" (name: the file's base name), so that a test can
// list every file operation a run makes and then fail each one in turn. Tests in one
// process set it here; an empty path stops the recording.
void RecordFaultChecks(std::string host_path);

}  // namespace tolvex::platform
