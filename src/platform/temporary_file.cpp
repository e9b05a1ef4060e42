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
  if (kind_ == Name::kFinalName) hold.emplace();
  fd_ = ::open(host_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    int error = errno;
    done_ = true;  // nothing of ours to remove
    ClearTemporaryFile();
    return error;
  }
  created_ = true;
  if (kind_ == Name::kFinalName) SetTemporaryFile(host_path_);
  return 0;
}

std::string TemporaryFile::WriteSynced(std::span<const std::uint8_t> bytes,
                                       const std::string& fault_host) {
  WriteFullyResult written = WriteWithFaultHook(fault_host, fd_, bytes.data(), bytes.size());
  std::string reason;
  if (written.error != 0) {
    reason = std::strerror(written.error);
  } else if (written.written < bytes.size()) {
    reason = "only " + std::to_string(written.written) + " of " + std::to_string(bytes.size()) +
             " bytes written";
  } else if (::fsync(fd_) != 0) {
    reason = std::string("sync: ") + std::strerror(errno);
  } else {
    NoteFileSynced(fd_);
  }
  int fd = fd_;
  fd_ = -1;
  FaultDecision close_fault = CheckFault(FaultOp::kClose, fault_host);
  int close_error = ::close(fd) != 0 ? errno : close_fault.error;
  if (reason.empty() && close_error != 0) reason = std::string("close: ") + std::strerror(close_error);
  return reason;
}

void TemporaryFile::Published() {
  done_ = true;
  ClearTemporaryFile();
}

void TemporaryFile::Remove() {
  if (done_) return;
  done_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (created_) ::unlink(host_path_.c_str());
  ClearTemporaryFile();
}

}  // namespace tolvex::platform
