#pragma once
// What a failed file operation reports: the DOS error number of the failure convention,
// and enough of the operation (its name, the DOS path as the program spelled it, the
// host path it resolved to, the system's reason) for the detail line of a report.

#include <cstddef>
#include <string>

#include "common/source_location.h"

namespace tolvex::platform {

struct IoFailure {
  int dos_error = 0;
  std::string op;         // "open", "create", "read", "write", "seek", "close", "delete", ...
  std::string dos_path;
  std::string host_path;
  std::string reason;
  std::size_t bytes_written = 0;  // a write that failed: how many of its bytes it stored

  // "open C:\RA\FILES.RA (/srv/bbs/c/ra/files.ra): No such file or directory"
  std::string Detail() const;
};

// Ends the run by the failure convention with this failure's number and detail.
[[noreturn]] void FailIo(const IoFailure& failure,
                         SourceLocation where = SourceLocation::current());

// The result of a file operation that may be tolerated or fatal, as the caller decides.
class [[nodiscard]] IoStatus {
 public:
  IoStatus() = default;
  explicit IoStatus(IoFailure failure) : failed_(true), failure_(std::move(failure)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const IoFailure& failure() const { return failure_; }
  int dos_error() const { return failed_ ? failure_.dos_error : 0; }

  // Ends the run when the operation failed; reports the caller's site.
  void OrFail(SourceLocation where = SourceLocation::current()) const {
    if (failed_) FailIo(failure_, where);
  }
  // For a failure the Parts tolerate: the result is deliberately dropped.
  void Ignore() const {}

 private:
  bool failed_ = false;
  IoFailure failure_;
};

// The DOS error number for an errno of a failed open, create, delete or close.
int DosErrorForErrno(int error);

}  // namespace tolvex::platform
