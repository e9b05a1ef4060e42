/*
 * Loops over write or pwrite until size bytes are stored, an error other than EINTR comes back or
 * a call stores nothing.
 */
#include "common/write_fully.h"

#include <unistd.h>

#include <cerrno>

namespace tolvex {

WriteFullyResult WriteFully(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const char* bytes = static_cast<const char*>(data);
  WriteFullyResult result;
  while (result.written < size) {
    const char* from = bytes + result.written;
    std::size_t left = size - result.written;
    // Buffer and file position advance together: after 100 of 300 bytes at offset 50, the next
    // pwrite stores 200 bytes at 150.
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

}  // namespace tolvex
