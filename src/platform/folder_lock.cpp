#include "platform/folder_lock.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace tolvex::platform {
namespace {

// Binding fails while the name is taken; the holder can be seen between its bind and its
// listen, or just after its end, with nobody listening: a few more tries settle it.
constexpr int kAttempts = 3;

struct LockAddress {
  sockaddr_un address{};
  socklen_t length = 0;
};

LockAddress AddressOf(const FolderIdentity& folder, std::string_view purpose) {
  std::string name = "tolvex-" + std::string(purpose) + "-" + std::to_string(folder.device) + "-" +
                     std::to_string(folder.inode);
  LockAddress out;
  out.address.sun_family = AF_UNIX;
  // sun_path[0] stays NUL: a name in the abstract namespace, not a file.
  std::size_t size = std::min(name.size(), sizeof out.address.sun_path - 1);
  std::memcpy(out.address.sun_path + 1, name.data(), size);
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return out;
}

const sockaddr* AsSockaddr(const LockAddress& lock) {
  return reinterpret_cast<const sockaddr*>(&lock.address);
}

// None when nobody listens under the name; else the listener's PID, 0 when untold. The
// connection is never accepted: it waits in the holder's queue until the holder ends.
std::optional<int> AskHolder(const LockAddress& lock) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  std::optional<int> holder = 0;
  if (::connect(fd, AsSockaddr(lock), lock.length) == 0) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.pid > 0) {
      holder = credentials.pid;
    }
  } else if (errno == ECONNREFUSED) {
    holder = std::nullopt;
  }  // EAGAIN: the holder's queue is full; it holds, but does not say who it is
  ::close(fd);
  return holder;
}

}  // namespace

std::optional<FolderIdentity> IdentifyFolder(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return std::nullopt;
  return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void FolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FolderLockAttempt TakeFolderLock(const FolderIdentity& folder, std::string_view purpose) {
  const LockAddress lock = AddressOf(folder, purpose);
  FolderLockAttempt attempt;
  for (int i = 0; i < kAttempts; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      attempt.reason = std::strerror(errno);
      return attempt;
    }
    if (::bind(fd, AsSockaddr(lock), lock.length) == 0) {
      // The queue is long so that many asking runs can still learn the holder's PID.
      if (::listen(fd, SOMAXCONN) == 0) {
        attempt.outcome = FolderLockAttempt::Outcome::kTaken;
        attempt.lock = FolderLock(fd);
        return attempt;
      }
      attempt.reason = std::strerror(errno);
      ::close(fd);
      return attempt;
    }
    int error = errno;
    ::close(fd);
    if (error != EADDRINUSE) {
      attempt.reason = std::strerror(error);
      return attempt;
    }
    if (std::optional<int> holder = AskHolder(lock)) {
      attempt.outcome = FolderLockAttempt::Outcome::kInUse;
      attempt.holder_pid = *holder;
      return attempt;
    }
  }
  attempt.outcome = FolderLockAttempt::Outcome::kInUse;  // the name is taken throughout
  return attempt;
}

std::optional<int> FolderLockHolder(const FolderIdentity& folder, std::string_view purpose) {
  return AskHolder(AddressOf(folder, purpose));
}

}  // namespace tolvex::platform
