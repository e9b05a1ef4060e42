#include "platform/dos_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/runtime_error.h"
#include "platform/change_watch.h"
#include "platform/dos_path.h"
#include "platform/fault_hooks.h"
#include "platform/record_trace.h"
#include "platform/temporary_file.h"

namespace tolvex::platform {
namespace {

constexpr std::size_t kReadBufferSize = 4096;
constexpr std::size_t kLongReadBufferSize = 64 * 1024;

IoFailure MakeFailure(const char* op, std::string_view dos_path, const std::string& host,
                      int dos_error, std::string reason) {
  return IoFailure{dos_error, op, std::string(dos_path), host, std::move(reason)};
}

IoFailure FromResolve(const char* op, std::string_view dos_path, const ResolvedPath& resolved) {
  return MakeFailure(op, dos_path, resolved.host, resolved.dos_error, resolved.reason);
}

// Asks the fault hooks; a decided error is left in errno as the system would.
bool Faulted(FaultOp op, const std::string& host, FaultDecision* decision = nullptr) {
  if (op != FaultOp::kRead) TraceFileOperation(op, host);  // reads are traced by the record
  FaultDecision d = CheckFault(op, host);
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

// A file the DOS program would see as read-only, or a folder where a file is wanted.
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
  if ((st.st_mode & S_IWUSR) == 0) {
    *reason = "read-only file (owner-write bit clear)";
    return kAccessDenied;
  }
  return 0;
}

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
    vouched_ = other.vouched_;
    writable_ = other.writable_;
    record_size_ = other.record_size_;
    position_ = other.position_;
    dos_path_ = std::move(other.dos_path_);
    host_path_ = std::move(other.host_path_);
    identity_at_open_ = other.identity_at_open_;
    buffer_ = std::move(other.buffer_);
    buffer_start_ = other.buffer_start_;
    buffer_length_ = other.buffer_length_;
    other.fd_ = -1;
    other.vouched_ = false;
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

IoStatus RecordFile::Open(std::string_view dos_path, std::size_t record_size) {
  return OpenWith(dos_path, record_size, true);
}

IoStatus RecordFile::OpenForReading(std::string_view dos_path, std::size_t record_size) {
  return OpenWith(dos_path, record_size, false);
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

IoStatus RecordFile::OpenUnlessKept(
    std::string_view dos_path, std::size_t record_size,
    const std::function<bool(const std::string& host_path, const ContentStamp&)>& kept, OpenHint* hint) {
  return OpenWith(dos_path, record_size, true, &kept, hint);
}

IoStatus RecordFile::OpenWith(std::string_view dos_path, std::size_t record_size, bool read_write,
                              const std::function<bool(const std::string&, const ContentStamp&)>* kept,
                              OpenHint* hint) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  vouched_ = false;
  dos_path_ = std::string(dos_path);
  record_size_ = record_size == 0 ? 1 : record_size;
  position_ = 0;
  buffer_length_ = 0;
  const std::uint64_t catch_up_before = LatestCatchUp();
  ResolvedPath resolved = hint != nullptr ? ResolveExisting(dos_path, &hint->resolve) : ResolveExisting(dos_path);
  host_path_ = resolved.host;
  if (!resolved.ok) return IoStatus(FromResolve("open", dos_path, resolved));
  // The path's folder was looked at just now, for this open: that look stands for the file's.
  const std::uint64_t shared_catch_up = CatchUpSince(catch_up_before);
  if (Faulted(FaultOp::kOpen, host_path_)) {
    return IoStatus(Failure("open", DosErrorForErrno(errno), errno));
  }
  if (kept != nullptr && read_write) {
    // The mode, the owner and the content are all under the change time the stamp holds.
    // Only a kept look, on a file system mounted for writing, vouches: a stat alone does not
    // show a read-only remount.
    bool looked = false;
    mode_t mode = 0;
    ContentStamp stamp;
    if (hint != nullptr && hint->file_look != 0 && shared_catch_up != 0 && hint->resolve.host == host_path_ &&
        LookStands(hint->file_look)) {
      looked = true;  // the look this open's resolve just caught up with
      mode = hint->mode;
      stamp = hint->stamp;
    } else {
      struct stat st {};
      looked = WatchedStat(host_path_, &st, shared_catch_up) && LookKept(host_path_);
      mode = st.st_mode;
      stamp = StampOfStat(st);
      if (hint != nullptr) {
        hint->file_look = looked ? KeptLookNumber(host_path_) : 0;
        hint->mode = mode;
        hint->stamp = stamp;
      }
    }
    if (looked && S_ISREG(mode) && (mode & S_IWUSR) != 0 && (*kept)(host_path_, stamp)) {
      vouched_ = true;
      writable_ = true;
      return {};
    }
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
    // Reading on from where the last read ended, the file is being read through (the user
    // file's names, a message): each refill takes twice as much, up to a limit.
    const bool onward = buffer_length_ > 0 && at == buffer_start_ + static_cast<std::int64_t>(buffer_length_);
    buffer_.resize(onward ? std::min(buffer_.size() * 2, kLongReadBufferSize) : kReadBufferSize);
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
  if (count < records->size() && position_ < SizeInBytes()) {
    return IoStatus(MakeFailure("read", dos_path_, host_path_, kReadPastEnd,
                                "only " + std::to_string(count) + " of " + std::to_string(records->size()) +
                                    " bytes read"));
  }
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

IoStatus RecordFile::Write(std::span<const std::uint8_t> record) {
  if (fd_ < 0) return IoStatus(NotOpen("write"));
  if (!writable_) return IoStatus(Failure("write", kAccessDenied, EBADF));
  buffer_length_ = 0;  // the buffer may hold the bytes being replaced
  const bool traced = record_size_ > 1 && RecordTraceOn();
  const std::int64_t start_ns = traced ? TraceNanoseconds() : 0;
  if (traced) TraceRecordWrite(host_path_, position_, record, start_ns);
  WriteFullyResult written = WriteWithFaultHook(host_path_, fd_, record.data(), record.size(), position_);
  if (traced && written.error == 0) TraceRecordWritten(host_path_, position_, written.written, start_ns);
  position_ += static_cast<std::int64_t>(written.written);
  if (written.error == 0 && written.written == record.size()) return {};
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
  if (vouched_) {
    vouched_ = false;
    if (Faulted(FaultOp::kClose, host_path_)) return IoStatus(Failure("close", DosErrorForErrno(errno), errno));
    return {};
  }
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

// ---- deletion ----

IoStatus DeleteFile(std::string_view dos_path) {
  ResolvedPath resolved = ResolveExisting(dos_path);
  if (!resolved.ok) return IoStatus(FromResolve("delete", dos_path, resolved));
  std::string reason;
  if (int error = ReadOnlyError(resolved.host, &reason)) {
    return IoStatus(MakeFailure("delete", dos_path, resolved.host, error, reason));
  }
  if (Faulted(FaultOp::kDelete, resolved.host) || ::unlink(resolved.host.c_str()) != 0) {
    return IoStatus(MakeFailure("delete", dos_path, resolved.host, DosErrorForErrno(errno),
                                std::strerror(errno)));
  }
  return {};
}

// ---- TextWriter ----

TextWriter::~TextWriter() {
  if (fd_ >= 0) ::close(fd_);
}

IoStatus TextWriter::Create(std::string_view dos_path, mode_t mode) {
  dos_path_ = std::string(dos_path);
  pending_.clear();
  ResolvedPath resolved = ResolveForCreate(dos_path);
  host_path_ = resolved.host;
  if (!resolved.ok) return IoStatus(FromResolve("create", dos_path, resolved));
  struct stat st;
  if (::stat(host_path_.c_str(), &st) == 0) {
    std::string reason;
    if (int error = ReadOnlyError(host_path_, &reason)) {
      return IoStatus(MakeFailure("create", dos_path, host_path_, error, reason));
    }
  }
  if (Faulted(FaultOp::kCreate, host_path_)) {
    return IoStatus(MakeFailure("create", dos_path, host_path_, DosErrorForErrno(errno),
                                std::strerror(errno)));
  }
  // Created with the owner's part of its mode only, then given its mode: never readable by
  // others even briefly, and a run killed in between leaves a file the next run can
  // replace (one of mode 0 would be read-only to it). Never blocks on a FIFO under the name.
  int fd = ::open(host_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, mode & S_IRWXU);
  if (fd >= 0 && !IsRegularFile(fd)) {
    ::close(fd);
    return IoStatus(MakeFailure("create", dos_path, host_path_, kAccessDenied, "not a regular file"));
  }
  if (fd < 0 || ::fchmod(fd, mode) != 0) {
    int error = errno;
    if (fd >= 0) ::close(fd);
    return IoStatus(MakeFailure("create", dos_path, host_path_, DosErrorForErrno(error),
                                std::strerror(error)));
  }
  fd_ = fd;
  return {};
}

IoStatus TextWriter::WriteLine(std::string_view line) {
  if (fd_ < 0) {
    return IoStatus(MakeFailure("write", dos_path_, host_path_, kFileNotOpen, "file not open"));
  }
  pending_.append(line);
  pending_.append("\r\n");
  if (pending_.size() >= kReadBufferSize) return Flush();
  return {};
}

IoStatus TextWriter::Flush() {
  if (pending_.empty()) return {};
  WriteFullyResult written = WriteWithFaultHook(host_path_, fd_, pending_.data(), pending_.size());
  std::size_t size = pending_.size();
  pending_.clear();
  if (written.error != 0) {
    return IoStatus(MakeFailure("write", dos_path_, host_path_, kWriteFault, std::strerror(written.error)));
  }
  if (written.written < size) {
    return IoStatus(MakeFailure("write", dos_path_, host_path_, kWriteFault, "short write"));
  }
  return {};
}

IoStatus TextWriter::Close() {
  if (fd_ < 0) {
    return IoStatus(MakeFailure("close", dos_path_, host_path_, kFileNotOpen, "file not open"));
  }
  IoStatus flushed = Flush();
  int fd = fd_;
  fd_ = -1;
  bool faulted = Faulted(FaultOp::kClose, host_path_);
  int error = errno;
  if (::close(fd) != 0 && !faulted) {
    faulted = true;
    error = errno;
  }
  if (!flushed.ok()) return flushed;
  if (faulted) {
    return IoStatus(MakeFailure("close", dos_path_, host_path_, DosErrorForErrno(error), std::strerror(error)));
  }
  return {};
}

// ---- TextReader ----

IoStatus TextReader::Open(std::string_view dos_path) {
  have_peek_ = false;
  return file_.Open(dos_path, 1);
}

bool TextReader::Peek(std::uint8_t* byte, IoStatus* status) {
  if (!have_peek_) {
    if (file_.AtEnd()) return false;
    IoStatus read = file_.ReadByte(&peek_);
    if (!read.ok()) {
      *status = read;
      return false;
    }
    have_peek_ = true;
  }
  *byte = peek_;
  return true;
}

bool TextReader::AtEnd() {
  std::uint8_t byte;
  IoStatus status;
  if (!Peek(&byte, &status)) {
    status.OrFail();
    return true;
  }
  return byte == 0x1A;
}

IoStatus TextReader::ReadLine(Text255* line) {
  line->Clear();
  std::uint8_t byte;
  IoStatus status;
  while (Peek(&byte, &status)) {
    if (byte == 0x1A) return {};  // the end of the file: stays for AtEnd to see
    have_peek_ = false;
    if (byte == '\r') {
      if (Peek(&byte, &status) && byte == '\n') have_peek_ = false;
      return status;
    }
    if (byte == '\n') return {};
    line->Append(static_cast<char>(byte));
  }
  return status;
}

// ---- publishing a new file ----

namespace {

std::atomic<unsigned> g_temporary_counter{0};

std::string TemporaryPrefix() { return ".tolvex-" + std::to_string(::getpid()) + "-"; }

std::string TemporaryName(const std::string& folder) {
  std::string name = TemporaryPrefix() + std::to_string(g_temporary_counter.fetch_add(1)) + ".tmp";
  return JoinHostPath(folder, name);
}

// Writes the file whole and syncs it. A failure removes it and ends the run, or comes
// back in *failure.
bool WriteWhole(TemporaryFile& file, std::string_view dos_path, const std::string& final_host,
                std::span<const std::uint8_t> bytes, WriteFailure on_failure, IoFailure* failure) {
  std::string reason = file.WriteSynced(bytes, final_host);
  if (reason.empty()) return true;
  file.Remove();
  *failure = MakeFailure("write", dos_path, final_host, kWriteFault, reason);
  if (on_failure == WriteFailure::kEndsRun) FailIo(*failure);
  return false;
}

enum class PlaceResult { kPlaced, kTaken, kUnsupported, kFailed, kWriteFailed };

PlaceResult LinkInPlace(const std::string& temporary, const std::string& final_host, int* error) {
  if (Faulted(FaultOp::kLink, final_host) || ::link(temporary.c_str(), final_host.c_str()) != 0) {
    *error = errno;
    if (errno == EEXIST) return PlaceResult::kTaken;
    // File systems without hard links (FAT, some network shares) say so in several ways.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == ENOSYS || errno == EMLINK) {
      return PlaceResult::kUnsupported;
    }
    return PlaceResult::kFailed;
  }
  return PlaceResult::kPlaced;
}

PlaceResult RenameInPlace(const std::string& temporary, const std::string& final_host, int* error) {
  if (Faulted(FaultOp::kRename, final_host) ||
      ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final_host.c_str(), RENAME_NOREPLACE) != 0) {
    *error = errno;
    if (errno == EEXIST) return PlaceResult::kTaken;
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return PlaceResult::kUnsupported;
    return PlaceResult::kFailed;
  }
  return PlaceResult::kPlaced;
}

// The last resort: an exclusive create under the name itself, written in place.
PlaceResult CreateInPlace(std::string_view dos_path, const std::string& final_host,
                          std::span<const std::uint8_t> bytes, WriteFailure on_failure,
                          int* error, IoFailure* failure) {
  TemporaryFile file(final_host, TemporaryFile::Name::kFinalName);
  *error = file.Create();
  if (*error != 0) return *error == EEXIST ? PlaceResult::kTaken : PlaceResult::kFailed;
  if (!WriteWhole(file, dos_path, final_host, bytes, on_failure, failure)) return PlaceResult::kWriteFailed;
  file.Published();
  return PlaceResult::kPlaced;
}

// Stores the bytes under final_host: through a temporary file that is linked (or renamed)
// into place, or, where neither is possible, written in place.
PlaceResult PlaceNewFile(std::string_view dos_path, const std::string& folder,
                         const std::string& final_host, std::span<const std::uint8_t> bytes,
                         WriteFailure on_failure, int* error, IoFailure* failure) {
  PlaceResult placed;
  {
    TemporaryFile temporary(TemporaryName(folder), TemporaryFile::Name::kOwnName);
    *error = temporary.Create();
    if (*error != 0) return PlaceResult::kFailed;
    if (!WriteWhole(temporary, dos_path, final_host, bytes, on_failure, failure)) {
      return PlaceResult::kWriteFailed;
    }
    placed = LinkInPlace(temporary.HostPath(), final_host, error);
    if (placed == PlaceResult::kUnsupported) {
      placed = RenameInPlace(temporary.HostPath(), final_host, error);
      if (placed == PlaceResult::kPlaced) temporary.Published();  // its name moved
    }
  }  // the temporary name goes here, after a link, a failure or a refusal
  if (placed == PlaceResult::kUnsupported) {
    placed = CreateInPlace(dos_path, final_host, bytes, on_failure, error, failure);
  }
  return placed;
}

void SyncFolder(const std::string& folder) {
  static_cast<void>(CheckFault(FaultOp::kSyncFolder, folder));  // a folder's sync never fails the run
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    NoteFolderSynced(folder);
    ::close(fd);
  }
}

}  // namespace

bool IsOwnTemporaryName(std::string_view name) {
  return name.starts_with(TemporaryPrefix()) && name.ends_with(".tmp");
}

PublishOutcome PublishNewFile(std::string_view dos_path, std::span<const std::uint8_t> bytes,
                              WriteFailure on_failure) {
  PublishOutcome outcome;
  SplitPath split = SplitDosPath(dos_path);
  ResolvedPath folder = ResolveExisting(split.folder);
  if (!folder.ok) {
    outcome.failure = FromResolve("create", dos_path, folder);
    if (outcome.failure.dos_error == kFileNotFound) outcome.failure.dos_error = kPathNotFound;
    return outcome;
  }
  std::string final_host = JoinHostPath(folder.host, split.name);
  if (!FindEntryIgnoringCase(folder.host, split.name).empty()) {
    outcome.result = PublishResult::kNameTaken;
    return outcome;
  }
  if (Faulted(FaultOp::kCreate, final_host)) {
    outcome.failure = MakeFailure("create", dos_path, final_host, DosErrorForErrno(errno), std::strerror(errno));
    return outcome;
  }
  int error = 0;
  PlaceResult placed =
      PlaceNewFile(dos_path, folder.host, final_host, bytes, on_failure, &error, &outcome.failure);
  // The name was free in every spelling before, but another program may have stored the
  // same name in another letter case meanwhile: then that message is the one meant.
  if (placed == PlaceResult::kPlaced && OtherSpellingExists(folder.host, split.name)) {
    ::unlink(final_host.c_str());
    placed = PlaceResult::kTaken;
  }
  switch (placed) {
    case PlaceResult::kPlaced:
      SyncFolder(folder.host);
      outcome.result = PublishResult::kStored;
      break;
    case PlaceResult::kTaken:
      outcome.result = PublishResult::kNameTaken;
      break;
    case PlaceResult::kWriteFailed:
      break;  // the failure is filled in
    default:
      outcome.failure = MakeFailure("create", dos_path, final_host, DosErrorForErrno(error), std::strerror(error));
      break;
  }
  return outcome;
}

int RenameWithoutReplacing(const std::string& from_host, const std::string& to_host) {
  if (Faulted(FaultOp::kRename, to_host)) return errno;
  if (::renameat2(AT_FDCWD, from_host.c_str(), AT_FDCWD, to_host.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without the no-replace rename: a link, which refuses a taken name, then
  // the old name goes.
  if (::link(from_host.c_str(), to_host.c_str()) != 0) return errno;
  ::unlink(from_host.c_str());
  return 0;
}

}  // namespace tolvex::platform
