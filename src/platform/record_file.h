#pragma once
// Existing files opened for fixed-size records or single bytes in the record-file mode
// (dos_file.h says what they share with the other files of this layer).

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
  // The open file's identity (fstat; right after the open, what the open's fstat gave).
  FileIdentity Identity();
  // Its identity as the open found it, for what is read right after the open.
  const FileIdentity& IdentityAtOpen() const { return identity_at_open_; }
  // Every whole record from the position to the end, in one pass; *part_record tells
  // whether a part record follows them (its read would fail with 100).
  IoStatus ReadAllRecords(std::vector<std::uint8_t>* records, bool* part_record);
  IoStatus ReadAllRecords(std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>* records, bool* part_record);
  // The next whole records from the position, as many as `chunk` holds, for a caller that
  // goes through a file once a chunk at a time: fewer only at the end (*count 0 past it),
  // where *part_record tells whether a part record follows them. A read that falls short
  // before the end fails as ReadAllRecords' does.
  IoStatus ReadOnward(std::span<std::uint8_t> chunk, std::size_t* count, bool* part_record);

  // One whole record at the position, then the position moves past it; a part record
  // fails with 100.
  IoStatus Read(std::span<std::uint8_t> record);
  // Up to buffer.size() bytes; the count read comes back in *count (0 at the end).
  IoStatus ReadSome(std::span<std::uint8_t> buffer, std::size_t* count);
  IoStatus ReadByte(std::uint8_t* byte);
  // One whole record at the position; a write that stores less fails with 101. kNow makes
  // it durable too, as Write and then Sync (in one call where the system has it): a sync
  // that fails then fails the write with every byte stored (IoFailure::bytes_written).
  enum class Durable { kLater, kNow };
  IoStatus Write(std::span<const std::uint8_t> record, Durable durable = Durable::kLater);
  // What was written is made durable (fsync) before the caller goes on.
  IoStatus Sync();
  IoStatus Close();

 private:
  IoStatus OpenWith(std::string_view dos_path, std::size_t record_size, bool read_write, Proof proof);
  template <class Vector>
  IoStatus ReadAllInto(Vector* records, bool* part_record);
  IoStatus ShortReadFailure(std::size_t count, std::size_t wanted);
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
  // The count of file operations at the open, while nothing has been read or written since:
  // the open's fstat then still tells the size and identity (no moment came between).
  static constexpr std::uint64_t kNotJustOpened = ~std::uint64_t{0};
  std::uint64_t opened_at_ = kNotJustOpened;
  std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>> buffer_;
  std::int64_t buffer_start_ = 0;
  std::size_t buffer_length_ = 0;
};

// An open (open true) or a close that a copy the run's memory keeps stands for: the fault
// hooks see it as the operation it stands for, so that a fault or another program's action
// at that moment comes as it would without the copy.
IoStatus StoodFor(bool open, std::string_view dos_path, const std::string& host_path);

}  // namespace tolvex::platform
