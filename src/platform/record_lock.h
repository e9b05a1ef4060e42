#pragma once
// A write lock on a range of bytes of an open record file, as fcntl gives it, so that two
// programs that change the same record take turns: each reads the record after it holds
// the lock. It is the lock of the open file description (F_OFD_SETLK), so that closing
// another descriptor of the same file in this process never drops it; to any other process
// it is an ordinary fcntl record lock, and it waits for theirs as they wait for it.

#include <chrono>
#include <cstdint>

#include "platform/record_file.h"
#include "platform/io_status.h"

namespace tolvex::platform {

class RecordLock {
 public:
  RecordLock() = default;
  ~RecordLock() { Release(); }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  // Locks `length` bytes at `offset` of the open `file` for writing, waiting at most
  // `wait` for whoever holds them. A lock not had in time fails with 5 (access denied), as
  // a DOS program meets a record another one holds.
  IoStatus Take(const RecordFile& file, std::int64_t offset, std::int64_t length,
                std::chrono::milliseconds wait);
  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
  std::int64_t offset_ = 0;
  std::int64_t length_ = 0;
};

}  // namespace tolvex::platform
