/*
 * Helpers that file operations share: one traces an operation and puts it to the fault hook, two
 * pack a failure into an IoFailure, and the rest classify a file from its stat data or split a
 * host path.
 */
#include "platform/file_operation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/runtime_error.h"
#include "platform/record_trace.h"

namespace tolvex::platform {

IoFailure MakeFailure(const char* op, std::string_view dos_path, const std::string& host, int dos_error,
                      std::string reason) {
  return IoFailure{dos_error, op, std::string(dos_path), host, std::move(reason)};
}

IoFailure FromResolve(const char* op, std::string_view dos_path, const ResolvedPath& resolved) {
  return MakeFailure(op, dos_path, resolved.host, resolved.dos_error, resolved.reason);
}

bool Faulted(FaultOp op, const std::string& host, FaultDecision* decision) {
  if (op != FaultOp::kRead) TraceFileOperation(op, host);  // reads are traced by the record
  FaultDecision d = CheckFault(op, host);
  // Copied out before the error test, since a short_io decision still returns false and the caller
  // must see it here.
  if (decision) *decision = d;
  if (d.error != 0) {
    errno = d.error;
    return true;
  }
  return false;
}

bool IsRegularFile(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int ReadOnlyError(const std::string& host, std::string* reason) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    *reason = std::strerror(errno);
    return DosErrorForErrno(errno);
  }
  if (S_ISDIR(st.st_mode)) {
    *reason = std::strerror(EISDIR);
    return kAccessDenied;
  }
  // Only the owner bit counts, whoever runs the program: mode 0464 is refused, 0200 passes.
  if ((st.st_mode & S_IWUSR) == 0) {
    *reason = "read-only file (owner-write bit clear)";
    return kAccessDenied;
  }
  return 0;
}

SplitHost SplitHostPath(const std::string& host) {
  std::size_t slash = host.rfind('/');
  if (slash == std::string::npos) return {".", host};
  // "/a/b" gives "/a" and "b"; "/a" keeps "/" as its folder, not an empty string.
  return {slash == 0 ? "/" : host.substr(0, slash), host.substr(slash + 1)};
}

}  // namespace tolvex::platform
