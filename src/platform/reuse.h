#pragma once
// Reusing what the run has already read, only where it provably has not changed. A kept
// copy of a file or folder is trusted while the file's device, inode, size, change time
// and modification time (nanoseconds) are those recorded, and the recorded change time is
// strictly older than a time stamp of the same file system taken just before the read: any
// later change must then move a time. The time stamp is the change time of an unnamed
// file the run touches on that file system; the process clock is never used. Only file
// systems known to keep such times (ext4, XFS, Btrfs, tmpfs) are trusted; elsewhere every
// read is made afresh. TOLVEX_NO_REUSE=1 switches all reuse off.

#include <cstddef>
#include <cstdint>
#include <string>

struct stat;

namespace tolvex::platform {

struct ContentStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t change_ns = 0;
  std::int64_t modify_ns = 0;
  bool operator==(const ContentStamp&) const = default;
};

// The stamp of what a host path names (links followed), or of an open descriptor.
bool StampOfPath(const std::string& host_path, ContentStamp* stamp);
bool StampOfDescriptor(int fd, ContentStamp* stamp);
// The stamp of what a stat call found.
ContentStamp StampOfStat(const struct stat& st);
// Whether the file system host_path lies on is one known to keep such times, mounted for
// writing.
bool WritableFileSystemKeepsTimes(const std::string& host_path);

// What a kept copy was read under.
struct KeptStamp {
  ContentStamp stamp;
  bool trusted = false;  // the rule held when it was read
};

// Call before reading the file or folder at host_path (already stamped as `before`): the
// stamp to keep with the copy, trusted only when reuse is on for its file system and the
// file's change time is older than the file system's time now.
KeptStamp StampForKeeping(const std::string& host_path, const ContentStamp& before);

// Whether a copy kept under `kept` stands for a read of a file now stamped `now`.
bool StillValid(const KeptStamp& kept, const ContentStamp& now);

bool ReuseSwitchedOn();

// The bytes kept copies may take, all caches together (TOLVEX_REUSE_MB, default 64); the
// least recently used go first.
std::size_t ReuseBudgetBytes();

}  // namespace tolvex::platform
