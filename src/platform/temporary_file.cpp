/*
 * Carries one new file from creation to one of two ends: it stays under its final name, or it is
 * closed and unlinked. Create comes first, then WriteSynced, then LinkAs where the file has no
 * name yet, then Published. Remove, which the destructor also calls, takes back whatever was not
 * published; done_ tells it that nothing is left to do.
 */
#include "platform/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/fault_hooks.h"
#include "platform/interrupts.h"

namespace tolvex::platform {

TemporaryFile::TemporaryFile(std::string host_path, Name kind)
    : host_path_(std::move(host_path)), kind_(kind) {
  if (kind_ == Name::kOwnName) SetTemporaryFile(host_path_);
}

int TemporaryFile::Create() {
  std::optional<SignalHold> hold;
  // The hold lasts until Create returns, so it spans both the open and the SetTemporaryFile below.
  if (kind_ == Name::kFinalName) hold.emplace();
  fd_ = kind_ == Name::kUnnamed ? ::open(host_path_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                                : ::open(host_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    int error = errno;
    // After EEXIST the name belongs to another file; with done_ set, Remove returns before its
    // unlink.
    done_ = true;  // nothing of ours to remove
    if (kind_ != Name::kUnnamed) ClearTemporaryFile();
    return error;
  }
  created_ = true;
  if (kind_ == Name::kFinalName) SetTemporaryFile(host_path_);
  return 0;
}

std::string TemporaryFile::WriteSynced(std::span<const std::uint8_t> bytes,
                                       const std::string& fault_host) {
  WriteFullyResult written = WriteSyncedWithFaultHook(fault_host, fd_, bytes.data(), bytes.size());
  std::string reason;
  if (written.error != 0) {
    reason = std::strerror(written.error);
  } else if (written.written < bytes.size()) {
    reason = "only " + std::to_string(written.written) + " of " + std::to_string(bytes.size()) +
             " bytes written";
  } else {
    NoteFileSynced(fd_);
  }
  FaultDecision close_fault = CheckFault(FaultOp::kClose, fault_host);
  int close_error = close_fault.error;
  // An unnamed file is linked through its descriptor: it is closed once it has its name.
  if (kind_ != Name::kUnnamed) {
    // fd_ is given up before the close, so a later Remove cannot close the same number again, even
    // when this close reports an error.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) close_error = errno;
  }
  if (reason.empty() && close_error != 0) reason = std::string("close: ") + std::strerror(close_error);
  return reason;
}

int TemporaryFile::LinkAs(const std::string& final_host) {
  if (kind_ != Name::kUnnamed || fd_ < 0) return EBADF;
  // Through /proc, as any user may (a link by the descriptor itself needs a privilege).
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, final_host.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

void TemporaryFile::Published() {
  done_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (kind_ != Name::kUnnamed) ClearTemporaryFile();
}

void TemporaryFile::Remove() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (created_ && kind_ != Name::kUnnamed) ::unlink(host_path_.c_str());
  // Unregistered only after the unlink: an interrupt between the two still finds the name.
  if (kind_ != Name::kUnnamed) ClearTemporaryFile();
}

}  // namespace tolvex::platform
