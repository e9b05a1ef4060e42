#include "platform/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "common/write_fully.h"
#include "platform/fault_hooks.h"
#include "platform/file_operation.h"
#include "platform/interrupts.h"
#include "platform/new_file.h"
#include "platform/run_memory.h"

namespace tolvex::platform {
namespace {

int Decided(FaultOp op, const std::string& host_path) { return CheckFault(op, host_path).error; }

constexpr off_t kAppendRoom = 64 * 1024;

}  // namespace

int DeleteHostFile(const std::string& host_path) {
  if (int error = Decided(FaultOp::kDelete, host_path)) return error;
  if (RemoveHostFile(host_path) || errno == ENOENT) return 0;  // told to the run's memory
  return errno;
}

bool HostLinkStatus(const std::string& host_path, struct stat* status) {
  return ::lstat(host_path.c_str(), status) == 0;
}

std::string ReadHostLink(const std::string& host_path) {
  char target[PATH_MAX];
  ssize_t length = ::readlink(host_path.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

void SyncHostFolder(const std::string& host_folder) {
  CheckFolderSync(host_folder);
  // The folder the run's own change just went into, held and proved by the run's memory,
  // is synced through the descriptor it holds.
  RunMemory* memory = ActiveMemory();
  if (int held = memory != nullptr ? memory->FolderProvedNow(host_folder) : -1; held >= 0) {
    ::fsync(held);
    NoteFolderSynced(host_folder);
    return;
  }
  int fd = ::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  NoteFolderSynced(host_folder);
  ::close(fd);
}

ReserveFailure ReserveHostFile(const std::string& host_path, std::int64_t size) {
  if (int error = Decided(FaultOp::kCreate, host_path)) return {error, "create"};
  const SplitHost where = SplitHostPath(host_path);
  OwnChange change(where.folder);
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return {errno, "create"};
  change.End(true, {where.name}, {});
  ReserveFailure failure;
  FaultDecision decision = CheckFault(FaultOp::kWrite, host_path);
  if (decision.error != 0 || decision.short_io) {
    failure = {decision.error != 0 ? decision.error : ENOSPC, "write"};
  } else if (DiskFullFor(fd, 0, static_cast<std::size_t>(size))) {
    failure = {ENOSPC, "write"};
  } else if (size > 0 && ::posix_fallocate(fd, 0, static_cast<off_t>(size)) != 0) {
    // A file system that cannot allocate ahead: the room is written instead.
    std::string zeros(static_cast<std::size_t>(size), '\0');
    WriteFullyResult written = WriteFully(fd, zeros.data(), zeros.size(), 0);
    if (written.error != 0 || written.written < zeros.size()) failure = {written.error ? written.error : ENOSPC, "write"};
  }
  if (failure.error == 0) {
    if (int error = Decided(FaultOp::kSync, host_path)) {
      failure = {error, "sync"};
    } else if (::fsync(fd) != 0) {
      failure = {errno, "sync"};
    } else {
      NoteFileSynced(fd);
    }
  }
  ::close(fd);
  if (failure.error != 0) RemoveHostFile(host_path);
  return failure;
}

int RewriteHostFile(const std::string& host_path, std::span<const std::uint8_t> bytes) {
  if (int error = Decided(FaultOp::kOpen, host_path)) return error;
  int fd = ::open(host_path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  WriteFullyResult written = WriteWithFaultHook(host_path, fd, bytes.data(), bytes.size(), 0);
  int error = written.error != 0 ? written.error : written.written < bytes.size() ? ENOSPC : 0;
  if (error == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (error == 0) error = Decided(FaultOp::kSync, host_path);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error == 0) NoteFileSynced(fd);
  ::close(fd);
  return error;
}

AppendFile::~AppendFile() { Close(); }

int AppendFile::Open(const std::string& host_path, mode_t mode) {
  Close();
  if (int error = Decided(FaultOp::kCreate, host_path)) return error;
  const SplitHost where = SplitHostPath(host_path);
  struct stat before;
  const bool existed = ::stat(host_path.c_str(), &before) == 0;
  OwnChange change(where.folder);
  fd_ = ::open(host_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
  if (fd_ < 0) return errno;
  change.End(true, existed ? std::vector<std::string>{} : std::vector<std::string>{where.name}, {});
  // Room for what will be appended, taken now, so that a disk that fills meanwhile still
  // takes the records; where the file system cannot, the appends take room as they come.
  ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, kAppendRoom);
  host_path_ = host_path;
  return 0;
}

int AppendFile::Append(std::string_view record) {
  if (fd_ < 0) return EBADF;
  FaultDecision write = CheckUncountedFault(FaultOp::kWrite, host_path_);
  if (write.error != 0) return write.error;
  if (DiskFullFor(fd_, -1, record.size())) return ENOSPC;
  if (write.short_io) {  // half stored and never synced, as a write that fell short
    WriteFully(fd_, record.data(), record.size() / 2);
    return ENOSPC;
  }
  // The sync is decided before the one call that writes and syncs; a signal that came
  // meanwhile ends the run after it, as it would have between the write and the sync.
  FaultDecision sync = CheckUncountedFault(FaultOp::kSync, host_path_, false);
  WriteFullyResult written = sync.error != 0 ? WriteFully(fd_, record.data(), record.size())
                                              : WriteFullySynced(fd_, record.data(), record.size());
  int error = written.error != 0 ? written.error : written.written < record.size() ? ENOSPC : sync.error;
  if (error == 0) NoteFileSynced(fd_);
  ExitIfInterrupted();
  return error;
}

void AppendFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tolvex::platform
