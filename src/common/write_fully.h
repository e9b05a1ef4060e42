#pragma once
// The one loop that writes a whole run of bytes to a descriptor. Async-signal-safe: it
// calls nothing but write(2), pwrite(2), pwritev2(2) or fsync(2), so the failure report and the signal path may
// use it too.

#include <cstddef>
#include <cstdint>

namespace tolvex {

struct WriteFullyResult {
  std::size_t written = 0;  // bytes stored, all of them unless error says otherwise
  int error = 0;            // errno of the write that failed, 0 when none did
};

// Writes size bytes at the file position, or at offset when it is 0 or more. An
// interrupted write is retried and a short one continued; a write that stores nothing
// ends the loop with what was stored so far.
WriteFullyResult WriteFully(int fd, const void* data, std::size_t size, std::int64_t offset = -1);

// The same, the bytes durable when it returns, as after the write and an fsync of the file:
// one call each (RWF_SYNC) where the system has it, else the write, then the fsync. A
// failed sync comes back as the error with every byte written.
WriteFullyResult WriteFullySynced(int fd, const void* data, std::size_t size, std::int64_t offset = -1);

}  // namespace tolvex
