#pragma once
// One holder at a time per folder, the folder known by its device and inode. The lock is
// a listening Unix socket in the abstract namespace: the kernel drops it with its last
// descriptor, so it dies with its holder (SIGKILL included) and leaves no file anywhere.
// A run in another network namespace (another container) does not see it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvex::platform {

struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The identity of an existing host folder (a link is followed); none when it cannot be
// stat'ed.
std::optional<FolderIdentity> IdentifyFolder(const std::string& host_path);

struct FolderLockAttempt;
FolderLockAttempt TakeFolderLock(const FolderIdentity& folder, std::string_view purpose);

// A lock taken; released when the object goes (or the process ends).
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() { Release(); }
  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return fd_ >= 0; }
  void Release();

 private:
  friend FolderLockAttempt TakeFolderLock(const FolderIdentity& folder, std::string_view purpose);
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct FolderLockAttempt {
  enum class Outcome { kTaken, kInUse, kFailed };
  Outcome outcome = Outcome::kFailed;
  FolderLock lock;      // kTaken: held
  int holder_pid = 0;   // kInUse: the holder's PID, 0 where the system does not tell it
  std::string reason;   // kFailed: the system's reason
};

// Takes the lock named by `purpose` ("netmail") and the folder, or says who holds it.
// Never waits.
FolderLockAttempt TakeFolderLock(const FolderIdentity& folder, std::string_view purpose);

// Who holds the lock, without taking it: none when nobody does, 0 when it is held but the
// system does not tell the holder's PID.
std::optional<int> FolderLockHolder(const FolderIdentity& folder, std::string_view purpose);

}  // namespace tolvex::platform
