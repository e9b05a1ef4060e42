#include "common/write_fully.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace tolvex {

WriteFullyResult WriteFully(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  WriteFullyResult result;
  while (result.written < size) {
    const char* from = bytes + result.written;
    std::size_t left = size - result.written;
    ssize_t n = offset < 0 ? ::write(fd, from, left)
                           : ::pwrite(fd, from, left, static_cast<off_t>(offset) +
                                                          static_cast<off_t>(result.written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = errno;
      break;
    }
    if (n == 0) break;
    result.written += static_cast<std::size_t>(n);
  }
  return result;
}

WriteFullyResult WriteFullySynced(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  WriteFullyResult result;
  while (result.written < size) {
    struct iovec part = {const_cast<char*>(bytes + result.written), size - result.written};
    // -1 writes at the file position (the end, for a file opened to append).
    const off_t at = offset < 0 ? -1 : static_cast<off_t>(offset) + static_cast<off_t>(result.written);
    ssize_t n = ::pwritev2(fd, &part, 1, at, RWF_SYNC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && result.written == 0 && (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)) {
      // No synced write here: the write, then the sync.
      result = WriteFully(fd, data, size, offset);
      if (result.error == 0 && result.written == size && ::fsync(fd) != 0) result.error = errno;
      return result;
    }
    if (n < 0) {
      result.error = errno;
      break;
    }
    if (n == 0) break;
    result.written += static_cast<std::size_t>(n);
  }
  return result;
}

}  // namespace tolvex
