#include "platform/record_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "common/runtime_error.h"

namespace tolvex::platform {
namespace {

bool TrySet(int fd, short type, std::int64_t offset, std::int64_t length, int* error) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  lock.l_pid = 0;  // required for F_OFD_SETLK
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EINTR) continue;
    *error = errno;
    return false;
  }
  return true;
}

}  // namespace

IoStatus RecordLock::Take(const RecordFile& file, std::int64_t offset, std::int64_t length,
                          std::chrono::milliseconds wait) {
  Release();
  const int fd = file.Descriptor();
  auto failure = [&](std::string reason) {
    return IoStatus(IoFailure{kAccessDenied, "lock", file.DosPath(), file.HostPath(), std::move(reason)});
  };
  if (fd < 0) return failure("the file is not open");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Short tries first: another run holds a record for a read and a write, well under a
  // millisecond; a program that holds it longer is waited for in longer steps.
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    int error = 0;
    if (TrySet(fd, F_WRLCK, offset, length, &error)) break;
    if (error != EAGAIN && error != EACCES) return failure(std::string("lock: ") + std::strerror(error));
    if (std::chrono::steady_clock::now() >= deadline) {
      return failure("bytes " + std::to_string(offset) + " to " + std::to_string(offset + length - 1) +
                     " stayed locked by another program for " + std::to_string(wait.count()) + " ms");
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
  fd_ = fd;
  offset_ = offset;
  length_ = length;
  return {};
}

void RecordLock::Release() {
  if (fd_ < 0) return;
  int error = 0;
  TrySet(fd_, F_UNLCK, offset_, length_, &error);  // a close releases it too
  fd_ = -1;
}

}  // namespace tolvex::platform
