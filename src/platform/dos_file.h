#pragma once
// Files as the DOS program uses them: existing files opened for fixed-size records or
// single bytes in the record-file mode, new files created or published under a name,
// deletion, and text files read and written by lines with DOS line ends.
//
// Every operation names its file by DOS path and reports failures with the DOS error
// numbers of the failure convention. The DOS sharing modes have no counterpart here and
// take no lock. A file whose owner-write bit is clear counts as a DOS read-only file:
// opening it for reading and writing fails with 5, also for root.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bounded_text.h"
#include "platform/dos_path.h"
#include "platform/io_status.h"

namespace tolvex::platform {

// Which file an open descriptor or a name stands for, and its state: two looks at a name
// see the same file, unchanged, when all four agree.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;  // modification time, nanoseconds since the epoch
  std::uint64_t links = 0;       // hard links (names) the file has
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified_ns == other.modified_ns;
  }
  bool SameFile(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The identity of the file a host path names, links followed; false when there is none.
bool HostFileIdentity(const std::string& host_path, FileIdentity* out);

// An allocator that leaves the bytes a vector grows by unset: a read buffer is filled by its
// read before any byte of it is used, so zeroing it first would be work for nothing.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// An existing file of records of a fixed size (1 for byte access), read and written at a
// record position. Reads are buffered, so byte-by-byte reading costs no call per byte.
class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile();  // closes quietly; a close that matters is made with Close()
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;

  // Opens in the current record-file mode (read and write). `proof` says how recently the
  // folders on the path must have been proved where the run's memory keeps their listings
  // (the file database's files, opened for every name of a request: once in the request).
  IoStatus Open(std::string_view dos_path, std::size_t record_size, Proof proof = Proof::kNow);
  // Opens for reading only, read-only files included; writes then fail with 5. For the
  // tools that only look at the files, never for the program's own record files.
  IoStatus OpenForReading(std::string_view dos_path, std::size_t record_size);
  bool IsOpen() const { return fd_ >= 0; }
  // Found through the run memory's kept listings alone: what is read of it may be kept.
  bool Reusable() const { return reusable_; }
  std::size_t RecordSize() const { return record_size_; }
  const std::string& DosPath() const { return dos_path_; }
  const std::string& HostPath() const { return host_path_; }
  // The open descriptor, for a lock of its bytes (record_lock.h) or the run's memory; -1
  // when none is open.
  int Descriptor() const { return fd_; }

  // The read position in records; a seek past the end is allowed, as under DOS.
  IoStatus Seek(std::int64_t record);
  std::int64_t Position() const { return position_ / static_cast<std::int64_t>(record_size_); }
  std::int64_t ByteOffset() const { return position_; }
  // True when the read position is at or past the end of the file. A part record at the
  // end is not yet the end.
  bool AtEnd();
  std::int64_t SizeInBytes();
  // The open file's identity (fstat).
  FileIdentity Identity();
  // Its identity as the open found it, for what is read right after the open.
  const FileIdentity& IdentityAtOpen() const { return identity_at_open_; }
  // Every whole record from the position to the end, in one pass; *part_record tells
  // whether a part record follows them (its read would fail with 100).
  IoStatus ReadAllRecords(std::vector<std::uint8_t>* records, bool* part_record);

  // One whole record at the position, then the position moves past it; a part record
  // fails with 100.
  IoStatus Read(std::span<std::uint8_t> record);
  // Up to buffer.size() bytes; the count read comes back in *count (0 at the end).
  IoStatus ReadSome(std::span<std::uint8_t> buffer, std::size_t* count);
  IoStatus ReadByte(std::uint8_t* byte);
  // One whole record at the position; a write that stores less fails with 101.
  IoStatus Write(std::span<const std::uint8_t> record);
  // What was written is made durable (fsync) before the caller goes on.
  IoStatus Sync();
  IoStatus Close();

 private:
  IoStatus OpenWith(std::string_view dos_path, std::size_t record_size, bool read_write, Proof proof);
  IoFailure Failure(const char* op, int dos_error, int error) const;
  IoFailure NotOpen(const char* op) const;

  int fd_ = -1;
  bool reusable_ = false;
  bool writable_ = false;
  std::size_t record_size_ = 1;
  std::int64_t position_ = 0;  // in bytes
  std::string dos_path_;
  std::string host_path_;
  FileIdentity identity_at_open_;
  std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>> buffer_;
  std::int64_t buffer_start_ = 0;
  std::size_t buffer_length_ = 0;
};

// An open and a close that a copy the run's memory keeps stands for: the fault hooks see
// them as the operations they stand for, so that a fault or another program's action at
// that moment comes as it would without the copy.
IoStatus StoodForOpen(std::string_view dos_path, const std::string& host_path);
IoStatus StoodForClose(std::string_view dos_path, const std::string& host_path);

// Deletes a file. The caller decides whether a failure matters.
IoStatus DeleteFile(std::string_view dos_path);

// Cuts an existing file to its first `length` bytes and syncs it, so that what a run
// published and then took back is not seen again after a crash.
IoStatus TruncateFile(std::string_view dos_path, std::int64_t length);

// A new text file written by lines, each ended with CR LF.
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file or cuts an existing one to nothing. mode is applied whatever the
  // umask, so a file that must stay private is never readable by others, even briefly.
  IoStatus Create(std::string_view dos_path, mode_t mode = 0644);
  IoStatus WriteLine(std::string_view line);
  IoStatus Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  IoStatus Flush();
  int fd_ = -1;
  std::string dos_path_;
  std::string host_path_;
  std::string pending_;
};

// An existing text file read by lines: a line ends at CR (an LF after it is skipped) or at
// a lone LF, and a 0x1A byte is the end of the file. Lines are kept to 255 characters;
// the rest of a longer line is skipped.
class TextReader {
 public:
  IoStatus Open(std::string_view dos_path);
  bool IsOpen() const { return file_.IsOpen(); }
  bool AtEnd();
  IoStatus ReadLine(Text255* line);
  IoStatus Close() { return file_.Close(); }
  // The byte offset of the next line to be read.
  std::int64_t Offset() const { return file_.ByteOffset() - (have_peek_ ? 1 : 0); }

 private:
  bool Peek(std::uint8_t* byte, IoStatus* status);
  RecordFile file_;
  bool have_peek_ = false;
  std::uint8_t peek_ = 0;
};

// Outcome of storing a new file under a name that must not already exist.
enum class PublishResult { kStored, kNameTaken, kNotCreated };
struct PublishOutcome {
  PublishResult result = PublishResult::kNotCreated;
  IoFailure failure;  // why it was not created
};

// What a failure while writing does: end the run (101 for a short write), or come back as
// kNotCreated for a caller that is itself putting things right as the run ends.
enum class WriteFailure { kEndsRun, kReported };

// Stores bytes as the new file dos_path, never replacing a file of that name (in any
// letter case) and never visible half written: the bytes go to a temporary file in the
// same folder (a name no mail program lists), are synced, and only then linked under the
// name while it is free. Where the file system has no hard links, a rename that refuses
// to replace; where it has neither, an exclusive create under the name itself. A failure
// while writing removes the temporary file.
PublishOutcome PublishNewFile(std::string_view dos_path, std::span<const std::uint8_t> bytes,
                              WriteFailure on_failure = WriteFailure::kEndsRun);

// Whether a name is one of this process's temporary files, as publishing names them.
bool IsOwnTemporaryName(std::string_view name);

// Renames a file to another name in its file system, never over an existing name. 0, or
// the errno (EEXIST: the name is taken).
int RenameWithoutReplacing(const std::string& from_host, const std::string& to_host);

}  // namespace tolvex::platform
