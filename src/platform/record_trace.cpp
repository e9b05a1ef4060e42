/*
 * Turns record reads, record writes and other file operations into text lines appended to a trace
 * file, or into nothing when the build lacks the fault hooks. The public functions first ask
 * whether a trace descriptor exists, then pass their times and bytes to one formatter that builds
 * the line and writes it. The descriptor and the run's name are function-local statics, made on
 * first use and kept until the process ends.
 */
#include "platform/record_trace.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/write_fully.h"

namespace tolvex::platform {

#ifndef TOLVEX_FAULT_HOOKS

bool RecordTraceOn() { return false; }
std::int64_t TraceNanoseconds() { return 0; }
void TraceRecordRead(std::string_view, std::int64_t, std::span<const std::uint8_t>, std::int64_t) {}
void TraceRecordWrite(std::string_view, std::int64_t, std::span<const std::uint8_t>, std::int64_t) {}
void TraceRecordWritten(std::string_view, std::int64_t, std::size_t, std::int64_t) {}
void TraceFileOperation(FaultOp, std::string_view) {}

#else

namespace {

// Opened once, at the first event; -1 when no trace is wanted or it cannot be opened.
int TraceDescriptor() {
  // The environment is read just once, so setting the variable after the first call changes
  // nothing. An empty value counts as unset.
  static const int fd = [] {
    const char* path = std::getenv("TOLVEX_TRACE_RECORDS");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }();
  return fd;
}

// A negative value means the event has no such field: -1 gives "-", while 0 still prints as "0".
std::string Number(std::int64_t value) { return value < 0 ? std::string("-") : std::to_string(value); }

// The run's name in the trace: its pid and the time of its first event. A long suite on a
// busy machine starts more processes than there are pids, so a pid alone may name two runs.
const std::string& RunName() {
  static const std::string name = std::to_string(::getpid()) + "." + Number(TraceNanoseconds());
  return name;
}

// High digit first, so the bytes 0x0a 0xff give "0aff". No bytes give "-", which keeps the field
// from being blank.
std::string Hex(std::span<const std::uint8_t> bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text.empty() ? std::string("-") : text;
}

void Emit(std::int64_t start_ns, std::int64_t end_ns, std::string_view event, std::int64_t offset,
          std::int64_t length, const std::string& hex, std::string_view host_path) {
  int fd = TraceDescriptor();
  if (fd < 0) return;
  // The path goes last, so spaces in it cannot shift the fields before it.
  std::string line = Number(start_ns) + " " + Number(end_ns) + " " + RunName() + " " +
                     std::string(event) + " " + Number(offset) + " " + Number(length) + " " + hex + " " +
                     std::string(host_path) + "\n";
  WriteFully(fd, line.data(), line.size());
}

const char* OperationName(FaultOp op) {
  // "read-bytes" and "write-bytes" keep these operations apart from the whole-record events "read"
  // and "write".
  switch (op) {
    case FaultOp::kOpen: return "open";
    case FaultOp::kCreate: return "create";
    case FaultOp::kRead: return "read-bytes";
    case FaultOp::kWrite: return "write-bytes";
    case FaultOp::kClose: return "close";
    case FaultOp::kLink: return "link";
    case FaultOp::kRename: return "rename";
    case FaultOp::kDelete: return "delete";
    case FaultOp::kSync: return "sync";
    case FaultOp::kSyncFolder: return "syncdir";
  }
  return "other";
}

}  // namespace

bool RecordTraceOn() { return TraceDescriptor() >= 0; }

std::int64_t TraceNanoseconds() {
  // The system call itself: the test runs preload a library that stops the clock.
  struct timespec now {};
  // Two seconds and 5 ns give 2000000005; a failed call gives 0.
  if (::syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now) != 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void TraceRecordRead(std::string_view host_path, std::int64_t offset, std::span<const std::uint8_t> bytes,
                     std::int64_t start_ns) {
  // Tested before the call to Emit, whose arguments would otherwise build the hex text even with
  // tracing off.
  if (!RecordTraceOn()) return;
  Emit(start_ns, TraceNanoseconds(), "read", offset, static_cast<std::int64_t>(bytes.size()), Hex(bytes),
       host_path);
}

void TraceRecordWrite(std::string_view host_path, std::int64_t offset, std::span<const std::uint8_t> bytes,
                      std::int64_t start_ns) {
  if (!RecordTraceOn()) return;
  // The end time of -1 prints as "-", since the write is still to come.
  Emit(start_ns, -1, "write", offset, static_cast<std::int64_t>(bytes.size()), Hex(bytes), host_path);
}

void TraceRecordWritten(std::string_view host_path, std::int64_t offset, std::size_t length,
                        std::int64_t start_ns) {
  if (!RecordTraceOn()) return;
  Emit(start_ns, TraceNanoseconds(), "wrote", offset, static_cast<std::int64_t>(length), "-", host_path);
}

void TraceFileOperation(FaultOp op, std::string_view host_path) {
  if (!RecordTraceOn()) return;
  std::int64_t now = TraceNanoseconds();
  // One clock reading serves as both start and end, as the operation's duration is not measured
  // here.
  Emit(now, now, OperationName(op), -1, -1, "-", host_path);
}

#endif

}  // namespace tolvex::platform
