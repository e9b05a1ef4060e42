#pragma once
// A trace of the record reads and writes and of the other file operations, for the tests
// that run the program beside a BBS changing the same records: they need to know which
// bytes each read saw and each write stored, in what order and when, to tell a change the
// program lost from one that fell between its re-read and its write. Only the test build
// of the platform layer writes it, to the file TOLVEX_TRACE_RECORDS names; in the shipped
// program every call does nothing.
//
// One line per event, appended with one write(2), so the runs that share a trace never
// mix their lines:
//   <start ns> <end ns> <run> <event> <offset> <length> <bytes in hex> <host path>
// with "-" for what an event has not. <run> is "<pid>.<ns of the run's first event>":
// a pid alone may name two runs once the system's pids have gone round. Times are of the system's monotonic clock.
// Events: "read" (a whole record, after it was read), "write" (a record about to be
// written, with its bytes), "wrote" (the same write done; absent when the run died in it),
// and "open", "create", "close", "link", "rename", "delete" (any file, before the call).

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/fault_hooks.h"

namespace tolvex::platform {

// True when this build traces and a trace file is named.
bool RecordTraceOn();
// The monotonic clock in nanoseconds, read past any library that fakes the time.
std::int64_t TraceNanoseconds();

void TraceRecordRead(std::string_view host_path, std::int64_t offset, std::span<const std::uint8_t> bytes,
                     std::int64_t start_ns);
void TraceRecordWrite(std::string_view host_path, std::int64_t offset, std::span<const std::uint8_t> bytes,
                      std::int64_t start_ns);
void TraceRecordWritten(std::string_view host_path, std::int64_t offset, std::size_t length,
                        std::int64_t start_ns);
void TraceFileOperation(FaultOp op, std::string_view host_path);

}  // namespace tolvex::platform
