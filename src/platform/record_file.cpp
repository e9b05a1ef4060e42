#include "platform/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/runtime_error.h"
#include "platform/dos_path.h"
#include "platform/fault_hooks.h"
#include "platform/file_operation.h"
#include "platform/interrupts.h"
#include "platform/record_trace.h"
#include "platform/run_memory.h"
#include "platform/temporary_file.h"

namespace tolvex::platform {
namespace {

constexpr std::size_t kReadBufferSize = 4096;
constexpr std::size_t kLongReadBufferSize = 64 * 1024;

}  // namespace

// ---- RecordFile ----

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

RecordFile::RecordFile(RecordFile&& other) noexcept { *this = std::move(other); }

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    reusable_ = other.reusable_;
    writable_ = other.writable_;
    record_size_ = other.record_size_;
    position_ = other.position_;
    dos_path_ = std::move(other.dos_path_);
    host_path_ = std::move(other.host_path_);
    identity_at_open_ = other.identity_at_open_;
    opened_at_ = other.opened_at_;
    buffer_ = std::move(other.buffer_);
    buffer_start_ = other.buffer_start_;
    buffer_length_ = other.buffer_length_;
    other.fd_ = -1;
    other.buffer_length_ = 0;
  }
  return *this;
}

IoFailure RecordFile::Failure(const char* op, int dos_error, int error) const {
  return MakeFailure(op, dos_path_, host_path_, dos_error, std::strerror(error));
}

IoFailure RecordFile::NotOpen(const char* op) const {
  return MakeFailure(op, dos_path_, host_path_, kFileNotOpen, "file not open");
}

IoStatus RecordFile::Open(std::string_view dos_path, std::size_t record_size, Proof proof) {
  return OpenWith(dos_path, record_size, true, proof);
}

IoStatus RecordFile::OpenForReading(std::string_view dos_path, std::size_t record_size) {
  return OpenWith(dos_path, record_size, false, Proof::kNow);
}

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::int64_t>(st.st_size);
  identity.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  identity.links = static_cast<std::uint64_t>(st.st_nlink);
  return identity;
}

}  // namespace

IoStatus RecordFile::OpenWith(std::string_view dos_path, std::size_t record_size, bool read_write, Proof proof) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  dos_path_ = std::string(dos_path);
  record_size_ = record_size == 0 ? 1 : record_size;
  position_ = 0;
  buffer_length_ = 0;
  ResolvedPath resolved = ResolveExisting(dos_path, proof);
  host_path_ = resolved.host;
  reusable_ = resolved.reusable;
  if (!resolved.ok) return IoStatus(FromResolve("open", dos_path, resolved));
  if (Faulted(FaultOp::kOpen, host_path_)) {
    return IoStatus(Failure("open", DosErrorForErrno(errno), errno));
  }
  // Never blocks: a FIFO or a device where a record file belongs is no record file.
  int fd = ::open(host_path_.c_str(), (read_write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int error = errno;
    std::string reason;
    // Refused as read-only or as a folder: said as the DOS program would see it.
    if (int dos_error = read_write ? ReadOnlyError(host_path_, &reason) : 0) {
      return IoStatus(MakeFailure("open", dos_path, host_path_, dos_error, reason));
    }
    return IoStatus(Failure("open", DosErrorForErrno(error), error));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return IoStatus(MakeFailure("open", dos_path, host_path_, kAccessDenied, "not a regular file"));
  }
  // Root may write a file whose owner-write bit is clear; the DOS program could not.
  if (read_write && (st.st_mode & S_IWUSR) == 0) {
    ::close(fd);
    return IoStatus(MakeFailure("open", dos_path, host_path_, kAccessDenied, "read-only file (owner-write bit clear)"));
  }
  fd_ = fd;
  writable_ = read_write;
  identity_at_open_ = IdentityOf(st);
  opened_at_ = FileOperationCount();
  return {};
}

IoStatus RecordFile::Seek(std::int64_t record) {
  if (fd_ < 0) return IoStatus(NotOpen("seek"));
  // DOS refuses a seek to a negative position; everything else is allowed.
  if (record < 0) return IoStatus(Failure("seek", kAccessDenied, EINVAL));
  position_ = record * static_cast<std::int64_t>(record_size_);
  // Another program may have changed the file since it was buffered: a seek reads afresh.
  buffer_length_ = 0;
  return {};
}

std::int64_t RecordFile::SizeInBytes() {
  struct stat st;
  if (fd_ < 0) FailIo(NotOpen("size"));
  if (opened_at_ == FileOperationCount()) return identity_at_open_.size;
  if (::fstat(fd_, &st) != 0) FailIo(Failure("size", kAccessDenied, errno));
  return static_cast<std::int64_t>(st.st_size);
}

bool HostFileIdentity(const std::string& host_path, FileIdentity* out) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return false;
  *out = IdentityOf(st);
  return true;
}

FileIdentity RecordFile::Identity() {
  struct stat st;
  if (fd_ < 0) FailIo(NotOpen("status"));
  if (opened_at_ == FileOperationCount()) return identity_at_open_;
  if (::fstat(fd_, &st) != 0) FailIo(Failure("status", kAccessDenied, errno));
  return IdentityOf(st);
}

bool RecordFile::AtEnd() {
  if (fd_ < 0) FailIo(NotOpen("end test"));
  if (position_ < buffer_start_ + static_cast<std::int64_t>(buffer_length_) && position_ >= buffer_start_) {
    return false;
  }
  return position_ >= SizeInBytes();
}

IoStatus RecordFile::ReadSome(std::span<std::uint8_t> out, std::size_t* count) {
  *count = 0;
  if (fd_ < 0) return IoStatus(NotOpen("read"));
  FaultDecision decision;
  if (Faulted(FaultOp::kRead, host_path_, &decision)) return IoStatus(Failure("read", kReadPastEnd, errno));
  // A short read (a test's fault) gets half of what was asked, as a read at an early end would.
  std::size_t wanted = decision.short_io ? out.size() / 2 : out.size();
  while (*count < wanted) {
    std::int64_t at = position_;
    if (at >= buffer_start_ && at < buffer_start_ + static_cast<std::int64_t>(buffer_length_)) {
      std::size_t offset = static_cast<std::size_t>(at - buffer_start_);
      std::size_t take = std::min(buffer_length_ - offset, wanted - *count);
      std::memcpy(out.data() + *count, buffer_.data() + offset, take);
      *count += take;
      position_ += static_cast<std::int64_t>(take);
      continue;
    }
    // What is left to read fills a long buffer at least: it goes straight to the caller,
    // not through a copy in the buffer.
    if (const std::size_t left = wanted - *count; left >= kLongReadBufferSize) {
      ssize_t n;
      do {
        n = ::pread(fd_, out.data() + *count, left, static_cast<off_t>(at));
      } while (n < 0 && errno == EINTR);
      buffer_length_ = 0;
      if (n < 0) return IoStatus(Failure("read", kReadPastEnd, errno));
      *count += static_cast<std::size_t>(n);
      position_ += n;
      // A regular file gives less only at its end: no read more to learn it.
      if (static_cast<std::size_t>(n) < left) break;
      continue;
    }
    // Reading on from where the last read ended, the file is being read through (the user
    // file's names, a message): each refill takes twice as much, up to a limit.
    const bool onward = buffer_length_ > 0 && at == buffer_start_ + static_cast<std::int64_t>(buffer_length_);
    // A read of more than that (a record of CONFIG.RA, a whole index) takes what it asks
    // for in one refill, up to the same limit.
    const std::size_t refill = onward ? std::min(buffer_.size() * 2, kLongReadBufferSize) : kReadBufferSize;
    buffer_.resize(std::max(refill, std::min(wanted - *count, kLongReadBufferSize)));
    opened_at_ = kNotJustOpened;
    ssize_t n;
    do {
      n = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(at));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      buffer_length_ = 0;
      return IoStatus(Failure("read", kReadPastEnd, errno));
    }
    buffer_start_ = at;
    buffer_length_ = static_cast<std::size_t>(n);
    if (n == 0) break;
  }
  return {};
}

IoStatus RecordFile::Read(std::span<std::uint8_t> record) {
  // Whole records of the BBS's files are traced for the tests; bytes of a message are not.
  const bool traced = record_size_ > 1 && RecordTraceOn();
  const std::int64_t start_ns = traced ? TraceNanoseconds() : 0;
  const std::int64_t offset = position_;
  std::size_t count = 0;
  IoStatus status = ReadSome(record, &count);
  if (!status.ok()) return status;
  if (traced && count == record.size()) TraceRecordRead(host_path_, offset, record, start_ns);
  if (count < record.size()) {
    return IoStatus(MakeFailure("read", dos_path_, host_path_, kReadPastEnd,
                                "only " + std::to_string(count) + " of " +
                                    std::to_string(record.size()) + " bytes of a record"));
  }
  return {};
}

IoStatus RecordFile::ReadAllRecords(std::vector<std::uint8_t>* records, bool* part_record) {
  return ReadAllInto(records, part_record);
}

IoStatus RecordFile::ReadAllRecords(std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>* records,
                                    bool* part_record) {
  return ReadAllInto(records, part_record);
}

IoStatus RecordFile::ShortReadFailure(std::size_t count, std::size_t wanted) {
  return IoStatus(MakeFailure("read", dos_path_, host_path_, kReadPastEnd,
                              "only " + std::to_string(count) + " of " + std::to_string(wanted) + " bytes read"));
}

IoStatus RecordFile::ReadOnward(std::span<std::uint8_t> chunk, std::size_t* count, bool* part_record) {
  *count = 0;
  *part_record = false;
  const std::size_t wanted = chunk.size() - chunk.size() % record_size_;
  IoStatus status = ReadSome(chunk.first(wanted), count);
  if (!status.ok()) return status;
  if (*count < wanted) {
    // Short of the end the file had at its open, and has now: a read that fell short.
    if (position_ < identity_at_open_.size && position_ < SizeInBytes()) return ShortReadFailure(*count, wanted);
    const std::size_t whole = *count - *count % record_size_;
    *part_record = whole < *count;
    position_ -= static_cast<std::int64_t>(*count - whole);  // the part record stays unread
    *count = whole;
  }
  return {};
}

template <class Vector>
IoStatus RecordFile::ReadAllInto(Vector* records, bool* part_record) {
  records->clear();
  *part_record = false;
  std::int64_t size = SizeInBytes();
  if (size <= position_) return {};
  records->resize(static_cast<std::size_t>(size - position_));
  std::size_t count = 0;
  IoStatus status = ReadSome(*records, &count);
  if (!status.ok()) return status;
  // Fewer bytes than the file held: where it shrank meanwhile, its end is where the read
  // stopped; otherwise the read fell short, as a record read that gets less than a record.
  if (count < records->size() && position_ < SizeInBytes()) return ShortReadFailure(count, records->size());
  records->resize(count);
  std::size_t whole = count - count % record_size_;
  *part_record = whole < count;
  records->resize(whole);
  position_ -= static_cast<std::int64_t>(count - whole);  // the part record stays unread
  return {};
}

IoStatus RecordFile::ReadByte(std::uint8_t* byte) {
  return Read(std::span<std::uint8_t>(byte, 1));
}

IoStatus RecordFile::Write(std::span<const std::uint8_t> record, Durable durable) {
  if (fd_ < 0) return IoStatus(NotOpen("write"));
  if (!writable_) return IoStatus(Failure("write", kAccessDenied, EBADF));
  buffer_length_ = 0;  // the buffer may hold the bytes being replaced
  opened_at_ = kNotJustOpened;
  const bool traced = record_size_ > 1 && RecordTraceOn();
  const std::int64_t start_ns = traced ? TraceNanoseconds() : 0;
  if (traced) TraceRecordWrite(host_path_, position_, record, start_ns);
  FaultDecision decision = CheckFault(FaultOp::kWrite, host_path_);
  WriteFullyResult written{0, decision.error};
  const bool synced = durable == Durable::kNow && !decision.short_io;
  int sync_error = 0;
  if (decision.error == 0) {
    // The sync's hook is asked before the one call that writes and syncs.
    if (synced) sync_error = CheckUncountedFault(FaultOp::kSync, host_path_, false).error;
    OwnChange change(host_path_);
    const std::size_t size = decision.short_io ? record.size() / 2 : record.size();
    if (synced && sync_error == 0) {
      written = WriteFullySynced(fd_, record.data(), size, position_);
      // A synced write that failed may have stored its bytes or not: they are written
      // again, so that only the sync is what failed, as after a write and a failed fsync.
      if (written.error != 0) {
        sync_error = written.error;
        written = WriteFully(fd_, record.data(), size, position_);
      }
    } else {
      written = WriteFully(fd_, record.data(), size, position_);
    }
    change.End(written.error == 0);
  }
  if (traced && written.error == 0) TraceRecordWritten(host_path_, position_, written.written, start_ns);
  position_ += static_cast<std::int64_t>(written.written);
  if (written.error == 0 && written.written == record.size()) {
    if (!synced) return {};
    if (sync_error == 0) NoteFileSynced(fd_);
    ExitIfInterrupted();  // where the sync's own check would have ended the run
    if (sync_error == 0) return {};
    IoFailure failure = Failure("sync", kWriteFault, sync_error);
    failure.bytes_written = written.written;
    return IoStatus(failure);
  }
  IoFailure failure = written.error != 0
                          ? Failure("write", kWriteFault, written.error)
                          : MakeFailure("write", dos_path_, host_path_, kWriteFault,
                                        "only " + std::to_string(written.written) + " of " +
                                            std::to_string(record.size()) + " bytes written");
  failure.bytes_written = written.written;
  return IoStatus(failure);
}

IoStatus RecordFile::Sync() {
  if (fd_ < 0) return IoStatus(NotOpen("sync"));
  if (Faulted(FaultOp::kSync, host_path_) || ::fsync(fd_) != 0) {
    return IoStatus(Failure("sync", kWriteFault, errno));
  }
  NoteFileSynced(fd_);
  return {};
}

IoStatus RecordFile::Close() {
  if (fd_ < 0) return IoStatus(NotOpen("close"));
  int fd = fd_;
  fd_ = -1;
  buffer_length_ = 0;
  if (Faulted(FaultOp::kClose, host_path_)) {
    ::close(fd);
    return IoStatus(Failure("close", DosErrorForErrno(errno), errno));
  }
  if (::close(fd) != 0) return IoStatus(Failure("close", DosErrorForErrno(errno), errno));
  return {};
}

IoStatus StoodFor(bool open, std::string_view dos_path, const std::string& host_path) {
  if (!Faulted(open ? FaultOp::kOpen : FaultOp::kClose, host_path)) return {};
  return IoStatus(MakeFailure(open ? "open" : "close", dos_path, host_path, DosErrorForErrno(errno), std::strerror(errno)));
}

}  // namespace tolvex::platform
