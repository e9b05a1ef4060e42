#include "platform/io_status.h"

#include <cerrno>

#include "common/diagnostics.h"
#include "common/runtime_error.h"
#include "platform/dos_path.h"

namespace tolvex::platform {

std::string IoFailure::Detail() const {
  // Paths come from the BBS's files and names from remote systems: escaped for the
  // terminal or the mail they end up in. A relative path (the request list) is named
  // with the folder it lies in.
  std::string text = op + " " + EscapeRemoteText(dos_path, Backslashes::kKept);
  std::string host = AbsoluteHostPath(host_path);
  if (!host.empty() && host != dos_path) text += " (" + EscapeRemoteText(host, Backslashes::kKept) + ")";
  if (!reason.empty()) text += ": " + reason;
  return text;
}

void FailIo(const IoFailure& failure, SourceLocation where) {
  RuntimeError(failure.dos_error, failure.Detail(), where);
}

int DosErrorForErrno(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kFileNotOpen;
    default:
      return kAccessDenied;  // EACCES, EPERM, EROFS, EISDIR, EEXIST, ENOSPC on create...
  }
}

}  // namespace tolvex::platform
