#include "common/write_fully.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace tolvex {

namespace {

// The one loop: write_part(from, left, at) stores some of the bytes left at at (-1: the
// file position); an interrupted part is retried, a short one continued.
template <class WritePart>
WriteFullyResult WriteAll(const void* data, std::size_t size, std::int64_t offset, WritePart write_part) {
  const char* bytes = static_cast<const char*>(data);
  WriteFullyResult result;
  while (result.written < size) {
    const off_t at = offset < 0 ? -1 : static_cast<off_t>(offset) + static_cast<off_t>(result.written);
    ssize_t n = write_part(bytes + result.written, size - result.written, at);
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

}  // namespace

WriteFullyResult WriteFully(int fd, const void* data, std::size_t size, std::int64_t offset) {
  return WriteAll(data, size, offset, [fd](const char* from, std::size_t left, off_t at) {
    return at < 0 ? ::write(fd, from, left) : ::pwrite(fd, from, left, at);
  });
}

WriteFullyResult WriteFullySynced(int fd, const void* data, std::size_t size, std::int64_t offset) {
  bool unsupported = false;
  WriteFullyResult result = WriteAll(data, size, offset, [&](const char* from, std::size_t left, off_t at) {
    struct iovec part = {const_cast<char*>(from), left};
    // -1 writes at the file position (the end, for a file opened to append).
    ssize_t n = ::pwritev2(fd, &part, 1, at, RWF_SYNC);
    if (n < 0 && from == data && (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)) {
      unsupported = true;
      errno = 0;
      return ssize_t{0};  // ends the loop with nothing stored
    }
    return n;
  });
  if (!unsupported) return result;
  // No synced write here: the write, then the sync.
  result = WriteFully(fd, data, size, offset);
  if (result.error == 0 && result.written == size && ::fsync(fd) != 0) result.error = errno;
  return result;
}

}  // namespace tolvex
