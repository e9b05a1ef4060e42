#include "platform/io_status.h"

#include <cerrno>

#include "common/runtime_error.h"

namespace tolvex::platform {

std::string IoFailure::Detail() const {
  std::string text = op + " " + dos_path;
  if (!host_path.empty() && host_path != dos_path) text += " (" + host_path + ")";
  if (!reason.empty()) text += ": " + reason;
  return text;
}

void FailIo(const IoFailure& failure, std::source_location where) {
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
